#include "scene/Pivot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "platform/gfx/GfxSlotArena.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

ClassType* Pivot::ClassRecord = nullptr;
Property* Pivot::PosProperty = nullptr;
Property* Pivot::OrientProperty = nullptr;

namespace {

Entity* CreatePivot() { return new Pivot; }

quaternion Conjugate(const quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

// An infinity or NaN in a transform would spread NaN through every world
// matrix below it.
bool AllFinite(const float* values, int count) {
  return std::all_of(values, values + count, [](float value) { return std::isfinite(value); });
}

Matrix4 RotationMatrix(const quaternion& q) {
  float rows[12];
  q.ToMatrix(rows);
  Matrix4 m;
  m.FromRotation(rows);
  return m;
}

// Whether ToMatrix gives exactly the identity rotation (w of +-1, the rest zero).
bool IsUnturned(const quaternion& q) {
  return q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && (q.w == 1.0f || q.w == -1.0f);
}

Matrix4 TranslationMatrix(const float3& p) {
  Matrix4 m;
  m.SetTranslation(p.x, p.y, p.z);
  return m;
}

// The rotation of a world matrix. Each axis row is divided by its length first:
// converting a scaled 3x3 as it stands would not give the rotation.
quaternion RotationOf(const Matrix4& matrix) {
  Matrix4 rotation = matrix;
  for (int row = 0; row < 3; ++row) {
    float length = matrix.GetRow(row).Length();
    if (length > 0.0f)
      for (int column = 0; column < 3; ++column) rotation(row, column) /= length;
  }
  quaternion q = rotation.ToQuaternion();
  q.Normalize();
  return q;
}

// The rotation by angle (radians) about a unit axis, written as the helpers of
// the script interface define it.
quaternion AxisRotation(int axis, float angle) {
  float s = std::sin(-angle * 0.5f);
  quaternion r(0.0f, 0.0f, 0.0f, std::cos(-angle * 0.5f));
  (axis == 0 ? r.x : axis == 1 ? r.y : r.z) = s;
  return r;
}

// The pivot that a running transform-change walk is telling of the change:
// its OnTransformChanged leaves the children to the walk. The walk is a loop,
// not a recursion, because a scene file can nest pivots deeper than the stack
// has room for frames. A change made by a receiver elsewhere during the walk
// starts a walk of its own.
Pivot* g_toldByWalk = nullptr;


using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int __attribute__((vector_size(16)));

Float4 LoadRow(const float* row) {
  Float4 v;
  std::memcpy(&v, row, sizeof v);
  return v;
}

// The world matrix of a NORMAL pivot, S R T times the parent's world matrix
// when there is one, formed a row of four at a time without building the
// local matrix: each element is summed in the order Matrix4::Multiply sums it,
// zero terms included, so the result is bit for bit the full product's.
[[gnu::always_inline]] inline void ComposeNormal(const quaternion& q, float scale, const float3& pos,
                                                 const Matrix4* parent, Float4 out[4]) {
  // The rotation rows of quaternion::ToMatrix, worked three elements to a
  // vector with the very operations of its formulas (a - b is a + -b, and
  // xx + ww is ww + xx), so the floats are its. The lanes of the diagonal,
  // the sums and the differences hold, in order:
  //   diagonal (a00, a11, a22): ww + (xx, -xx, -xx) + (-yy, yy, -yy) + (-zz, -zz, zz)
  //   sums (a10, a02, a21): (2x y, 2x z, 2y z) + (2w z, 2w y, 2w x)
  //   differences (a01, a20, a12): the same with -
  Float4 v = {q.x, q.y, q.z, q.w};
  Float4 squares = v * v;
  Float4 negateLanes12 = {0.0f, -0.0f, -0.0f, 0.0f};
  Float4 negateLanes02 = {-0.0f, 0.0f, -0.0f, 0.0f};
  Float4 negateLanes01 = {-0.0f, -0.0f, 0.0f, 0.0f};
  auto flip = [](Float4 a, Float4 signs) {
    Mask4 bits, signBits;
    std::memcpy(&bits, &a, sizeof bits);
    std::memcpy(&signBits, &signs, sizeof signBits);
    bits ^= signBits;
    Float4 flipped;
    std::memcpy(&flipped, &bits, sizeof flipped);
    return flipped;
  };
  Float4 diagonal = __builtin_shufflevector(squares, squares, 3, 3, 3, 3) +
                    flip(__builtin_shufflevector(squares, squares, 0, 0, 0, 3), negateLanes12);
  diagonal = diagonal + flip(__builtin_shufflevector(squares, squares, 1, 1, 1, 3), negateLanes02);
  diagonal = diagonal + flip(__builtin_shufflevector(squares, squares, 2, 2, 2, 3), negateLanes01);
  Float4 twice = v + v;
  Float4 firsts = __builtin_shufflevector(twice, twice, 0, 0, 1, 3) * __builtin_shufflevector(v, v, 1, 2, 2, 3);
  Float4 seconds = __builtin_shufflevector(twice, twice, 3, 3, 3, 3) * __builtin_shufflevector(v, v, 2, 1, 0, 3);
  Float4 sums = firsts + seconds;
  Float4 differences = firsts - seconds;
  // x * 1 is x, so most pivots skip the scaling without changing a bit.
  if (scale != 1.0f) {
    diagonal *= scale;
    sums *= scale;
    differences *= scale;
  }
  float a00 = diagonal[0], a01 = differences[0], a02 = sums[1];
  float a10 = sums[0], a11 = diagonal[1], a12 = differences[2];
  float a20 = differences[1], a21 = sums[2], a22 = diagonal[2];
  if (!parent) {
    out[0] = Float4{a00, a01, a02, 0.0f};
    out[1] = Float4{a10, a11, a12, 0.0f};
    out[2] = Float4{a20, a21, a22, 0.0f};
    out[3] = Float4{pos.x, pos.y, pos.z, 1.0f};
    return;
  }
  Float4 p0 = LoadRow(&parent->m[0]), p1 = LoadRow(&parent->m[4]), p2 = LoadRow(&parent->m[8]);
  Float4 p3 = LoadRow(&parent->m[12]);
  // The local matrix's zero in column 3 of the axis rows still adds its
  // signed zero (or NaN) to each sum; 1 times the parent's row 3 is that row.
  Float4 zeroTerm = 0.0f * p3;
  out[0] = a00 * p0 + a01 * p1 + a02 * p2 + zeroTerm;
  out[1] = a10 * p0 + a11 * p1 + a12 * p2 + zeroTerm;
  out[2] = a20 * p0 + a21 * p1 + a22 * p2 + zeroTerm;
  out[3] = pos.x * p0 + pos.y * p1 + pos.z * p2 + p3;
}

// All four lanes of a compare set (each all ones or all zeros), by their sign bits.
bool AllLanes(Mask4 mask) {
  Float4 lanes;
  std::memcpy(&lanes, &mask, sizeof lanes);
  return __builtin_ia32_movmskps(lanes) == 0xf;
}

// All 16 elements equal as floats (so 0 equals -0 and NaN equals nothing),
// a row of four at a time.
bool SameMatrix(const Float4 a[4], const Matrix4& b) {
  Mask4 same = {-1, -1, -1, -1};
  for (int row = 0; row < 4; ++row) same &= a[row] == LoadRow(&b.m[4 * row]);
  return AllLanes(same);
}

// Made on first use and never destroyed, so pivots deleted during static
// destruction still find it.
// Slots placed so that the world matrix of a pivot starts a cache line (see
// operator new in Pivot.h).
constexpr size_t kSlotOffset = (64 - Pivot::MatrixOffset() % 64) % 64;
platform::GfxSlotArena& PivotArena() {
  static platform::GfxSlotArena* arena = new platform::GfxSlotArena(
      sizeof(Pivot), platform::GfxSlotArena::SlotsPerHugePage(sizeof(Pivot), kSlotOffset), kSlotOffset);
  return *arena;
}

// The walks ask the cache for the pivot this many slots ahead in the arena:
// pivots made in tree order are visited in arena order, and each walk step
// after a pointer just read, so without the hint every step waits for memory.
// A wrong guess (pivots made out of order) costs some memory traffic and no
// fault (a drawable in its own arena guesses at a neighbour there). A pivot
// outside an arena (a subclass on the heap, one not made by new) asks for
// nothing: what lies ahead of it is no pivot, and a hint into a page the
// translation cache does not hold costs a page walk every time. The hint has
// to be a few hundred nanoseconds ahead to cover a trip to main memory on a
// busy machine: the world walk spends about 10 ns on a pivot, the change walk
// about 6 ns, so the change walk looks further ahead (16 slots for both left
// each step waiting).
constexpr size_t kWorldPrefetchSlots = 40;
constexpr size_t kChangePrefetchSlots = 48;
constexpr size_t kSlotBytes = platform::GfxSlotArena::RoundedSlotBytes(sizeof(Pivot));
// The line of a pivot's links, flags, stale marks and local transform.
constexpr size_t kWalkedLine = Pivot::MatrixOffset() - 64;

// The walked line of the pivot the given number of slots after pivot, and
// with matrix its world matrix too.
inline void PrefetchAhead(const Pivot* pivot, size_t slots, bool matrix) {
  const char* ahead = reinterpret_cast<const char*>(pivot) + slots * kSlotBytes;
  __builtin_prefetch(ahead + kWalkedLine);
  if (matrix) __builtin_prefetch(ahead + Pivot::MatrixOffset());
}

// What StoreFormedRows did to the cached axis rows (0-2).
enum class RowsStored {
  Same,     // they held the formed bits already
  Changed,  // they took the formed rows
  Kept,     // the formed matrix was equal as floats, so they kept other bits
};

// Stores a formed world matrix over the cache unless all 16 elements are equal
// as floats (then the cache keeps its floats: a zero keeps its sign). When the
// axis rows hold the cache's bits already (a pivot carried along by a parent
// that moved without turning), only the position row is written, which leaves
// the other cache line of the matrix clean: bit for bit the whole store.
RowsStored StoreFormedRows(const Float4 formed[4], Matrix4& cache) {
  Mask4 sameBits = {-1, -1, -1, -1};
  for (int row = 0; row < 3; ++row) {
    Mask4 formedBits, cachedBits;
    std::memcpy(&formedBits, &formed[row], sizeof formedBits);
    std::memcpy(&cachedBits, &cache.m[4 * row], sizeof cachedBits);
    sameBits &= formedBits == cachedBits;
  }
  if (AllLanes(sameBits)) {
    // The usual case, tested first: only a position row can differ, and the
    // whole compare is needed only when that row is equal as floats.
    if (AllLanes(formed[3] == LoadRow(&cache.m[12])) && SameMatrix(formed, cache)) return RowsStored::Same;
    std::memcpy(&cache.m[12], &formed[3], sizeof formed[3]);
    return RowsStored::Same;
  }
  if (SameMatrix(formed, cache)) return RowsStored::Kept;
  // Row by row, so the formed rows are stored from registers.
  for (int row = 0; row < 4; ++row) std::memcpy(&cache.m[4 * row], &formed[row], sizeof formed[row]);
  return RowsStored::Changed;
}

// Whether no element of the axis rows is NaN (a NaN row is never equal to
// itself, so its matrix is always stored whole).
bool AxisRowsAreNumbers(const Float4 rows[4]) {
  return AllLanes((rows[0] == rows[0]) & (rows[1] == rows[1]) & (rows[2] == rows[2]));
}

// The arena slot operator new handed out last, until its pivot is built.
void* g_newArenaSlot = nullptr;

}  // namespace

Pivot::Pivot() {
  flags |= NODE_IS_PIVOT;
  if (this == g_newArenaSlot) {
    flags |= NODE_IN_PIVOT_ARENA;
    g_newArenaSlot = nullptr;
  }
}

void* Pivot::NewInArena(platform::GfxSlotArena& arena, size_t bytes) {
  void* at = platform::AllocateFromArena(arena, bytes);
  g_newArenaSlot = platform::FitsArena(arena, bytes) ? at : nullptr;
  return at;
}

void* Pivot::operator new(size_t bytes) { return NewInArena(PivotArena(), bytes); }

void Pivot::operator delete(void* pivot, size_t bytes) { platform::FreeToArena(PivotArena(), pivot, bytes); }

size_t Pivot::LiveInArena() { return PivotArena().LiveSlots(); }

int Pivot::GetPropertyEditMode(Property* property) {
  if (property && property == OrientProperty && (pivotFlags & PIVOT_25D)) return 4;
  return Node::GetPropertyEditMode(property);
}

ClassType* Pivot::GetClass() const { return ClassRecord; }

void Pivot::OnParentChanged(Node* parent, bool attached) {
  worldMatrixValid = false;
  // The axis rows may build on another pivot now.
  rowsKey = kRowsStale;
  changePassedDown = false;
  if (attached && parent) {
    // The pivots above an attached subtree have not told it of their changes.
    // Its topmost pivots see to that; the others have one of those above them.
    Node* up = GetParent();
    while (up && up != parent && !AsPivot(up)) up = up->GetParent();
    if (up != parent) up = nullptr;
    while (up && !AsPivot(up)) up = up->GetParent();
    if (Pivot* above = AsPivot(up)) above->ForgetChangePassedDown();
  }
  Node::OnParentChanged(parent, attached);
}

void Pivot::FormChildRowsAgain() {
  for (Node* node = GetFirstChild(); node;) {
    Pivot* pivot = AsPivot(node);
    if (pivot) pivot->rowsKey = kRowsStale;
    node = node->GetNextInSubtree(this, !pivot);
  }
}

void Pivot::ForgetChangePassedDown() {
  for (Node* node = this; node; node = node->GetParent())
    if (Pivot* pivot = AsPivot(node)) pivot->changePassedDown = false;
}

// --- local state -----------------------------------------------------------------

void Pivot::OnTransformChanged() {
  worldMatrixValid = false;
  // Told before and not brought up to date since: the subtree knows already.
  if (changePassedDown) return;
  changePassedDown = true;
  if (this != g_toldByWalk) PassChangeDown();
}

// Out of line, so that the base OnTransformChanged stays small enough for the
// walk to run it in place for every pivot whose class adds nothing to it.
[[gnu::noinline]] void Pivot::PassChangeDown() {
  // The change reaches the subtree in pre-order, following the links (in the
  // order the nodes usually lie in memory): pivots take it, other nodes are
  // looked through. A PIVOT_ABSOLUTE pivot and its subtree ignore it; so does
  // the subtree of a pivot that has passed an earlier change down already.
  Pivot* outerWalk = g_toldByWalk;
  // The next siblings of the nodes the walk went down from, so that the end
  // of a branch resumes at once instead of climbing back through the branch
  // (a chain of a thousand pivots read a second time). Siblings beyond the
  // room here are found by the climb, which is also all the walk does once a
  // receiver has changed links.
  Node* resume[32];
  size_t resumable = 0, beyondRoom = 0;
  bool climbOnly = false;
  for (Node* node = GetFirstChild(); node;) {
    bool descend = true;
    if (Pivot* pivot = AsPivot(node)) {
      if (pivot->HasFlag(NODE_IN_PIVOT_ARENA)) PrefetchAhead(pivot, kChangePrefetchSlots, false);
      descend = !pivot->HasFlag(NODE_PIVOT_ABSOLUTE) && !pivot->changePassedDown;
      if (descend && pivot->HasFlag(NODE_HEARS_TRANSFORM)) {
        g_toldByWalk = pivot;
        uint64 links = GetLinkChangeCount();
        pivot->OnTransformChanged();
        climbOnly |= GetLinkChangeCount() != links;
      } else if (descend) {
        // What the base does inside the walk, without reading the object's
        // virtual table (a cache line the walk needs nothing else from).
        pivot->worldMatrixValid = false;
        pivot->changePassedDown = true;
      }
    }
    // Node::GetNextInSubtree (this), written out for the inner loop.
    Node* next = descend ? node->GetFirstChild() : nullptr;
    if (next) {
      if (Node* sibling = node->GetNextSibling()) {
        if (resumable < std::size(resume))
          resume[resumable++] = sibling;
        else
          ++beyondRoom;
      }
    } else if (!(next = node->GetNextSibling())) {
      if (climbOnly || beyondRoom) {
        // The nearest sibling of an ancestor, the one the room had no place for.
        for (Node* up = node->GetParent(); !next && up && up != this; up = up->GetParent()) next = up->GetNextSibling();
        if (beyondRoom) --beyondRoom;
      } else if (resumable) {
        next = resume[--resumable];
      }
    }
    node = next;
  }
  g_toldByWalk = outerWalk;
}

void Pivot::SetPos(float3 position) {
  if (!AllFinite(&position.x, 3)) {
    LogPrintf("Pivot::SetPos: %s: position is not finite; ignored", GetDisplayName().c_str());
    return;
  }
  if (position == pos) return;
  float3 old = pos;
  pos = position;
  OnTransformChanged();
  if (PosProperty) PosProperty->NotifyChangeOf(this, old, position);
}

void Pivot::SetOrient(quaternion orientation) {
  if (!AllFinite(&orientation.x, 4)) {
    LogPrintf("Pivot::SetOrient: %s: orientation is not finite; ignored", GetDisplayName().c_str());
    return;
  }
  if (pivotFlags & PIVOT_25D) {
    orientation.x = 0.0f;
    orientation.y = 0.0f;
  }
  orientation.Normalize();
  if (orientation == orient) return;
  quaternion old = orient;
  orient = orientation;
  rowsKey = kRowsStale;
  OnTransformChanged();
  if (OrientProperty) OrientProperty->NotifyChangeOf(this, old, orientation);
}

void Pivot::SetScale(float value) {
  if (!(value > 0.0f) || value == scale) return;
  if (std::isinf(value)) {
    LogPrintf("Pivot::SetScale: %s: scale is infinite; ignored", GetDisplayName().c_str());
    return;
  }
  scale = value;
  rowsKey = kRowsStale;
  OnTransformChanged();
}

void Pivot::SetPivotFlags(uint32 value) {
  if (value == pivotFlags) return;
  if (!((value ^ pivotFlags) & PIVOT_ABSOLUTE)) {
    pivotFlags = value;
    return;
  }
  float3 worldPos = GetWorldPos();
  quaternion worldOrient = GetWorldOrient();
  pivotFlags = value;
  rowsKey = kRowsStale;
  // Stored directly: the mirror is no flag a "flags" listener knows of.
  flags = value & PIVOT_ABSOLUTE ? flags | NODE_PIVOT_ABSOLUTE : flags & ~NODE_PIVOT_ABSOLUTE;
  // The parent's scale no longer applies (or applies again): the subtree is
  // stale even when position and orientation come out unchanged.
  OnTransformChanged();
  SetWorldOrient(worldOrient);
  SetWorldPos(worldPos);
}

void Pivot::SetMatrixMode(uint32 mode) {
  if (mode == matrixMode) return;
  if (mode >= MATRIX_MODE_COUNT) {
    LogPrintf("Pivot::SetMatrixMode: %s: no matrix mode %u; ignored", GetDisplayName().c_str(), mode);
    return;
  }
  if (ScenePhase == SCENEPHASE_LOADING) {
    matrixMode = uint8(mode);
    rowsKey = kRowsStale;
    worldMatrixValid = false;
    // The new mode may build on pivots above that never told this one.
    ForgetChangePassedDown();
    return;
  }
  float3 world;
  if (matrixMode == MATRIX_SKYBOX)
    world = CurrentCamera ? CurrentCamera->GetWorldPos() + pos : pos;
  else if (matrixMode != MATRIX_KAVEL)
    world = GetWorldPos();
  matrixMode = uint8(mode);
  rowsKey = kRowsStale;
  if (mode == MATRIX_NORMAL)
    SetWorldPos(world);
  else if (mode == MATRIX_SKYBOX)
    pos = CurrentCamera ? world - CurrentCamera->GetWorldPos() : world;
  // The new mode forms another world matrix: the descendants are stale too.
  OnTransformChanged();
}

// --- world matrix ----------------------------------------------------------------

Pivot* Pivot::GetTransformParent() {
  if (HasFlag(NODE_PIVOT_ABSOLUTE) || matrixMode == MATRIX_SKYBOX) return nullptr;
  Pivot* ancestor = nullptr;
  for (Node* node = GetParent(); node && !ancestor; node = node->GetParent()) ancestor = AsPivot(node);
  if (!ancestor || ancestor->matrixMode == matrixMode) return ancestor;
  if (IsScreenSpaceMode(matrixMode) || IsScreenSpaceMode(ancestor->matrixMode)) return nullptr;
  return ancestor;
}

void Pivot::UpdateWorldMatrix() {
  if (!worldMatrixValid || IsCameraDependent()) UpdateStaleWorldMatrix();
}

void Pivot::UpdateStaleWorldMatrix() {
  // A camera in a camera-dependent mode, or riding on a pivot in one, asks for
  // this matrix while it is being formed: it gets the cache as it stands.
  if (formingWorldMatrix) return;
  // The usual case (the rendering walk, parents first): a NORMAL pivot over
  // no pivot or a current NORMAL one. Forming it asks no other pivot and no
  // camera, so nothing can come back here meanwhile; and the cache was stale,
  // so no descendant needs telling. (Other parents, which GetTransformParent
  // may pass over or take, go the general way to the same matrix.)
  if (matrixMode == MATRIX_NORMAL && !HasFlag(NODE_PIVOT_ABSOLUTE)) {
    Node* up = GetParent();
    while (up && !up->HasFlag(NODE_IS_PIVOT)) up = up->GetParent();
    auto* parent = static_cast<Pivot*>(up);
    if (!parent || (parent->matrixMode == MATRIX_NORMAL && parent->worldMatrixValid)) {
      if (HasFlag(NODE_IN_PIVOT_ARENA)) PrefetchAhead(this, kWorldPrefetchSlots, true);
      // The axis rows add 0 times the parent's position row, so its signed
      // zeros (or NaN, when a position is not finite) reach them too.
      uint8 key = kRowsOverNoParent;
      Float4 position = {pos.x, pos.y, pos.z, 1.0f};
      if (parent) {
        const Matrix4& above = parent->worldMatrix;
        Float4 p3 = LoadRow(&above.m[12]);
        Float4 zeroTerm = 0.0f * p3;
        key = AllLanes(zeroTerm == zeroTerm) ? uint8(__builtin_ia32_movmskps(zeroTerm)) : kRowsStale;
        position = pos.x * LoadRow(&above.m[0]) + pos.y * LoadRow(&above.m[4]) + pos.z * LoadRow(&above.m[8]) + p3;
      }
      if (key != kRowsStale && key == rowsKey) {
        // Carried along: the axis rows would come out with the cached bits,
        // so the store would write the position row alone (when it differs
        // as floats), exactly as here.
        if (!AllLanes(position == LoadRow(&worldMatrix.m[12])))
          std::memcpy(&worldMatrix.m[12], &position, sizeof position);
      } else {
        Float4 formed[4];
        ComposeNormal(orient, scale, pos, parent ? &parent->worldMatrix : nullptr, formed);
        // An equal matrix keeps the cached floats (a zero keeps its sign).
        RowsStored stored = StoreFormedRows(formed, worldMatrix);
        rowsKey = stored != RowsStored::Kept && AxisRowsAreNumbers(formed) ? key : kRowsStale;
        if (stored == RowsStored::Changed) FormChildRowsAgain();
      }
      worldMatrixValid = true;
      changePassedDown = false;
      return;
    }
  }
  UpdateOverStaleParents(GetTransformParent());
}

void Pivot::UpdateOverStaleParents(Pivot* parent) {
  // Stale transform parents are brought up to date from the top down first, so
  // that forming this matrix finds its parent current: a long chain of stale
  // pivots is a loop here rather than a recursion as deep as the tree.
  if (parent && !parent->worldMatrixValid) {
    Pivot* above = parent->GetTransformParent();
    if (!above || above->worldMatrixValid) {
      // Only the parent is stale (a moved body under its shapes): no list.
      parent->UpdateWorldMatrix();
    } else {
      std::vector<Pivot*> stale;
      for (Pivot* up = parent; up && !up->worldMatrixValid; up = up->GetTransformParent()) stale.push_back(up);
      for (auto it = stale.rbegin(); it != stale.rend(); ++it) (*it)->UpdateWorldMatrix();
    }
    // Their receivers may have moved this pivot elsewhere in the tree.
    parent = GetTransformParent();
  }
  Matrix4 m;
  formingWorldMatrix = true;
  ComputeWorldMatrix(m, parent);
  formingWorldMatrix = false;
  StoreWorldMatrix(m);
}

void Pivot::StoreWorldMatrix(const Matrix4& formed) {
  Float4 rows[4];
  std::memcpy(rows, formed.m, sizeof rows);
  // Formed here, the axis rows are formed in full again next time too.
  rowsKey = kRowsStale;
  if (!SameMatrix(rows, worldMatrix)) {
    bool wasValid = worldMatrixValid;
    bool rowsChanged = std::memcmp(formed.m, worldMatrix.m, 12 * sizeof(float)) != 0;
    worldMatrix = formed;
    if (rowsChanged) FormChildRowsAgain();
    if (wasValid) OnTransformChanged();
  }
  worldMatrixValid = true;
  changePassedDown = false;
}

void Pivot::ComputeWorldMatrix(Matrix4& out, Pivot* parent) {
  Pivot* camera = CurrentCamera;
  switch (matrixMode) {
    case MATRIX_NORMAL: {
      Float4 formed[4];
      ComposeNormal(orient, scale, pos, parent ? parent->GetWorldMatrix() : nullptr, formed);
      std::memcpy(out.m, formed, sizeof formed);
      break;
    }
    case MATRIX_BILLBOARD: {
      Matrix4 facing = camera ? RotationMatrix(camera->GetWorldOrient()) : Matrix4();
      if (parent) {
        const Matrix4& parentWorld = *parent->GetWorldMatrix();
        out = facing * parentWorld.GetTransposedRotation() * TranslationMatrix(pos) * parentWorld;
      } else {
        out = facing * TranslationMatrix(pos);
      }
      break;
    }
    case MATRIX_SKYBOX:
      out = RotationMatrix(orient);
      if (camera) out = out * TranslationMatrix(camera->GetWorldPos() + pos);
      break;
    case MATRIX_SCREEN:
    case MATRIX_VIEWSPACE:
      if (IsUnturned(orient) && AllFinite(&pos.x, 3)) {
        // Screen sprites are mostly unturned and moved every frame: the product
        // of the identity rotation and the translation is the translation, with
        // the product's zeros (all positive, so a position of -0 comes out +0).
        out.SetTranslation(pos.x + 0.0f, pos.y + 0.0f, pos.z + 0.0f);
      } else {
        out = RotationMatrix(orient) * TranslationMatrix(pos);
      }
      if (parent && parent->matrixMode == matrixMode)
        out.MultiplyInPlace(*parent->GetWorldMatrix());
      break;
    case MATRIX_CAMERA_SPACE: {
      Matrix4 scaling;
      scaling(0, 0) = scaling(1, 1) = scaling(2, 2) = scale;
      out = scaling * RotationMatrix(orient) * TranslationMatrix(pos);
      if (camera) out.MultiplyInPlace(*camera->GetWorldMatrix());
      break;
    }
    case MATRIX_CAMERA_LOOKAT: {
      if (parent) {
        const Matrix4& parentWorld = *parent->GetWorldMatrix();
        out = parentWorld.GetTransposedRotation() * TranslationMatrix(pos) * parentWorld;
      } else {
        out = TranslationMatrix(pos);
      }
      if (camera) {
        float3 at = parent ? parent->LocalToWorld(pos) : pos;
        out = RotationMatrix(DirectionToQuaternion(camera->GetWorldPos() - at)) * out;
      }
      break;
    }
    case MATRIX_CAMERA_SHEAR: {
      float3 q = pos;
      if (parent && parent->matrixMode == MATRIX_CAMERA_SHEAR) q += parent->pos;
      Matrix4 projection = camera ? GetRenderServices().GetProjectionMatrix(camera) : Matrix4();
      Matrix4 cameraWorld = camera ? *camera->GetWorldMatrix() : Matrix4();
      // q.x and q.y shift the pivot in screen space, q.z moves it along the view axis.
      Matrix4 shear = projection;
      shear(2, 0) = projection(0, 0) * q.x;
      shear(2, 1) = projection(1, 1) * q.y;
      Matrix4 inverseProjection;
      projection.GetInverse(inverseProjection);
      out = RotationMatrix(orient) * TranslationMatrix({0.0f, 0.0f, q.z}) * shear * inverseProjection * cameraWorld;
      break;
    }
    default:  // MATRIX_KAVEL
      out.SetIdentity();
      break;
  }
}

float3 Pivot::GetWorldAxis(int i) {
  if (i < 0 || i > 2) {
    LogPrintf("Pivot::GetWorldAxis: %s: no axis %d", GetDisplayName().c_str(), i);
    return {};
  }
  return GetWorldMatrix()->GetRow(i);
}

float3 Pivot::GetWorldZAxis() { return GetWorldMatrix()->GetRow(2); }

float Pivot::GetWorldScale() { return GetWorldMatrix()->GetRow(0).Length(); }

quaternion Pivot::GetWorldOrient() {
  if (GetParent() && !(pivotFlags & PIVOT_ABSOLUTE)) return RotationOf(*GetWorldMatrix());
  return orient;
}

float3 Pivot::LocalToWorld(const float3& point) { return GetWorldMatrix()->TransformPoint(point); }

float3 Pivot::WorldToLocal(const float3& point) {
  Matrix4 inverse;
  GetWorldMatrix()->GetInverse(inverse);
  return inverse.TransformPoint(point);
}

float3 Pivot::LocalDirToWorld(const float3& direction) { return GetWorldMatrix()->RotateVector(direction); }

float3 Pivot::WorldDirToLocal(const float3& direction) { return GetWorldMatrix()->RotateVectorTransposed(direction); }

// --- world-space setters ---------------------------------------------------------

void Pivot::SetWorldPos(const float3& position) {
  float3 local = position;
  if (Pivot* parent = GetTransformParent()) local = parent->WorldToLocal(position);
  if (matrixMode == MATRIX_SKYBOX && CurrentCamera) local -= CurrentCamera->GetWorldPos();
  SetPos(local);
}

void Pivot::SetWorldOrient(const quaternion& orientation) {
  Pivot* parent = GetTransformParent();
  SetOrient(parent ? orientation.Multiply(Conjugate(parent->GetWorldOrient())) : orientation);
}

void Pivot::SetWorldMatrix(const Matrix4& matrix) {
  if (matrixMode == MATRIX_KAVEL || matrixMode == MATRIX_VIEWSPACE || matrixMode == MATRIX_CAMERA_SHEAR) return;
  if (!AllFinite(matrix.m, 16)) {
    LogPrintf("Pivot::SetWorldMatrix: %s: matrix is not finite; ignored", GetDisplayName().c_str());
    return;
  }
  Matrix4 local = matrix;
  if (Pivot* parent = GetTransformParent()) {
    Matrix4 inverse;
    parent->GetWorldMatrix()->GetInverse(inverse);
    local = matrix * inverse;
  }
  pos = local.GetRow(3);
  if (matrixMode == MATRIX_SKYBOX && CurrentCamera) pos -= CurrentCamera->GetWorldPos();
  // A degenerate matrix has no scale or rotation to take.
  float length = local.GetRow(0).Length();
  if (length > 0.0f) {
    scale = length;
    orient = RotationOf(local);
    rowsKey = kRowsStale;
  }
  OnTransformChanged();
}

void Pivot::AlignPivotToPivot(Pivot* a, Pivot* b) {
  if (!a || !b) return;
  SetWorldOrient(GetWorldOrient().Multiply(Conjugate(a->GetWorldOrient()).Multiply(b->GetWorldOrient())));
  SetWorldPos(GetWorldPos() + (b->GetWorldPos() - a->GetWorldPos()));
}

void Pivot::SetAxis(int i, float3 v) {
  if (i < 0 || i > 2) {
    LogPrintf("Pivot::SetAxis: %s: no axis %d; ignored", GetDisplayName().c_str(), i);
    return;
  }
  if (v == float3()) {
    LogPrintf("Pivot::SetAxis: %s: zero vector; ignored", GetDisplayName().c_str());
    return;
  }
  float3 helper = std::fabs(v.y) > 0.9f ? float3(0.0f, 0.0f, 1.0f) : float3(0.0f, 1.0f, 0.0f);
  float3 next = v.Cross(helper).GetNormalized();
  float3 axes[3];
  axes[i] = v;
  axes[(i + 1) % 3] = next;
  axes[(i + 2) % 3] = v.Cross(next);
  Matrix4 rotation;
  for (int row = 0; row < 3; ++row) {
    rotation(row, 0) = axes[row].x;
    rotation(row, 1) = axes[row].y;
    rotation(row, 2) = axes[row].z;
  }
  SetWorldOrient(rotation.ToQuaternion());
}

// --- script helpers --------------------------------------------------------------

void Pivot::RotateAroundLocalX(float angle) { SetOrient(AxisRotation(0, angle).Multiply(orient)); }
void Pivot::RotateAroundLocalY(float angle) { SetOrient(AxisRotation(1, angle).Multiply(orient)); }
void Pivot::RotateAroundLocalZ(float angle) { SetOrient(AxisRotation(2, angle).Multiply(orient)); }
void Pivot::RotateAroundWorldX(float angle) { SetOrient(orient.Multiply(AxisRotation(0, angle))); }
void Pivot::RotateAroundWorldY(float angle) { SetOrient(orient.Multiply(AxisRotation(1, angle))); }
void Pivot::RotateAroundWorldZ(float angle) { SetOrient(orient.Multiply(AxisRotation(2, angle))); }

void Pivot::MoveLocal(float3 offset) { SetPos(pos + orient.Rotate(offset)); }

void Pivot::RotateLocal(quaternion rotation) {
  SetOrient(orient.Multiply(rotation).Multiply(Conjugate(orient)).Multiply(orient));
}

void Pivot::SetPosOrientFromCameraProxy() {
  if (!CurrentCamera) return;
  SetWorldPos(CurrentCamera->GetWorldPos());
  SetWorldOrient(CurrentCamera->GetWorldOrient());
}

void Pivot::Center() {
  // The box of every pivot descendant's world position.
  float3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  bool found = false, nearGround = false;
  for (Node* node = GetNextInSubtree(this, true); node; node = node->GetNextInSubtree(this, true)) {
    Pivot* pivot = AsPivot(node);
    if (!pivot) continue;
    float3 p = pivot->GetWorldPos();
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    if (std::fabs(p.z) < 0.01f) nearGround = true;
    found = true;
  }
  if (!found) return;
  float3 centre = low + (high - low) * 0.5f;
  if (pivotFlags & PIVOT_25D) centre.z = nearGround ? 0.0f : low.z;
  if (centre == GetWorldPos()) return;

  // The nearest pivot descendants are put back where they were in the world
  // (their own descendants follow them).
  std::vector<std::pair<Pivot*, float3>> kept;
  for (Node* node = GetNextInSubtree(this, true); node;) {
    Pivot* pivot = AsPivot(node);
    if (pivot) kept.emplace_back(pivot, pivot->GetWorldPos());
    node = node->GetNextInSubtree(this, !pivot);
  }
  SetWorldPos(centre);
  for (auto& [pivot, world] : kept) pivot->SetWorldPos(world);

  EventArgs args;
  args.Push(GetId()).Push(PointerToWord("Center"));
  SendEvent("addundolabel", &args, true);
}

quaternion DirectionToQuaternion(float3 d) {
  if (d == float3()) return quaternion();
  d.Normalize();
  // Rounding can leave a normalised component a hair beyond 1.
  float pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f));
  d.y = 0.0f;
  d.Normalize();
  float yaw = std::acos(std::clamp(d.z, -1.0f, 1.0f));
  if (d.x < 0.0f) yaw = -yaw;
  quaternion qy(0.0f, std::sin(-yaw * 0.5f), 0.0f, std::cos(-yaw * 0.5f));
  quaternion qx(std::sin(-pitch * 0.5f), 0.0f, 0.0f, std::cos(-pitch * 0.5f));
  return qx.Multiply(qy);
}

// --- registration ----------------------------------------------------------------

void RegisterPivotClass() {
  if (Pivot::ClassRecord) return;
  RegisterNodeClass();
  auto* type = new ClassType("Pivot", &CreatePivot, &Pivot::ClassRecord);
  Pivot::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("SceneTree");
  type->SetCleanupHook([] {
    Pivot::PosProperty = nullptr;
    Pivot::OrientProperty = nullptr;
  });

  type->AddProperty("pivotflags:bitfield:absolute,2½d", new BitfieldProperty, Getter<&Pivot::GetPivotFlags>,
                    Setter<&Pivot::SetPivotFlags>);
  Pivot::PosProperty = type->AddProperty("pos", new Vector3fProperty, Getter<&Pivot::GetPos>, Setter<&Pivot::SetPos>);
  Pivot::PosProperty->SetDefault(float3());
  Pivot::OrientProperty =
      type->AddProperty("orient", new QuaternionProperty, Getter<&Pivot::GetOrient>, Setter<&Pivot::SetOrient>);
  Pivot::OrientProperty->SetDefault(quaternion());
  type->AddProperty("matrixmode:NORMAL,BILLBOARD,SKYBOX,SCREEN,CAMERA_SPACE,CAMERA_LOOKAT,KAVEL,VIEWSPACE,CAMERA_SHEAR",
                    new EnumProperty, Getter<&Pivot::GetMatrixMode>, Setter<&Pivot::SetMatrixMode>);
  Property* scale =
      type->AddProperty("scale:0.0,10.0", new FloatProperty, Getter<&Pivot::GetScale>, Setter<&Pivot::SetScale>);
  scale->SetDefault(1.0f);

  type->AddMethod("RotateAroundWorldX(float)", Native<&Pivot::RotateAroundWorldX>, FUNCTION_METHOD);
  type->AddMethod("RotateAroundWorldY(float)", Native<&Pivot::RotateAroundWorldY>, FUNCTION_METHOD);
  type->AddMethod("RotateAroundWorldZ(float)", Native<&Pivot::RotateAroundWorldZ>, FUNCTION_METHOD);
  type->AddMethod("RotateAroundLocalX(float)", Native<&Pivot::RotateAroundLocalX>, FUNCTION_METHOD);
  type->AddMethod("RotateAroundLocalY(float)", Native<&Pivot::RotateAroundLocalY>, FUNCTION_METHOD);
  type->AddMethod("RotateAroundLocalZ(float)", Native<&Pivot::RotateAroundLocalZ>, FUNCTION_METHOD);
  type->AddMethod("GetWorldPos:float3", Native<&Pivot::GetWorldPos>, FUNCTION_SCRIPT_METHOD);
  type->AddMethod("SetWorldPos(float3)", Native<&Pivot::SetWorldPos>, FUNCTION_SCRIPT_METHOD);
  type->AddMethod("GetWorldOrient:quaternion", Native<&Pivot::GetWorldOrient>, FUNCTION_METHOD);
  type->AddMethod("SetWorldOrient(quaternion)", Native<&Pivot::SetWorldOrient>, FUNCTION_METHOD);
  type->AddMethod("MoveLocal(float3)", Native<&Pivot::MoveLocal>, FUNCTION_METHOD);
  type->AddMethod("RotateLocal(quaternion)", Native<&Pivot::RotateLocal>, FUNCTION_METHOD);
  type->AddMethod("LocalToWorld(float3):float3", Native<&Pivot::LocalToWorld>, FUNCTION_METHOD);
  type->AddMethod("WorldToLocal(float3):float3", Native<&Pivot::WorldToLocal>, FUNCTION_METHOD);
  type->AddMethod("LocalDirToWorld(float3):float3", Native<&Pivot::LocalDirToWorld>, FUNCTION_METHOD);
  type->AddMethod("WorldDirToLocal(float3):float3", Native<&Pivot::WorldDirToLocal>, FUNCTION_METHOD);
  type->AddMethod("GetAxis(int):float3", Native<&Pivot::GetWorldAxis>, FUNCTION_METHOD);
  type->AddMethod("SetAxis(int,float3)", Native<&Pivot::SetAxis>, FUNCTION_METHOD);
  type->AddMethod("AlignPivotToPivot(Pivot,Pivot)", Native<&Pivot::AlignPivotToPivot>, FUNCTION_METHOD);
  type->AddMethod("Center()", Native<&Pivot::Center>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("SetPosOrientFromCameraProxy()", Native<&Pivot::SetPosOrientFromCameraProxy>, FUNCTION_METHOD_AND_COMMAND);

  static const NamedConstant kConstants[] = {
      {"PIVOT_ABSOLUTE", PIVOT_ABSOLUTE},
      {"PIVOT_25D", PIVOT_25D},
      {"MATRIX_NORMAL", MATRIX_NORMAL},
      {"MATRIX_BILLBOARD", MATRIX_BILLBOARD},
      {"MATRIX_SKYBOX", MATRIX_SKYBOX},
      {"MATRIX_SCREEN", MATRIX_SCREEN},
      {"MATRIX_CAMERA_SPACE", MATRIX_CAMERA_SPACE},
      {"MATRIX_CAMERA_LOOKAT", MATRIX_CAMERA_LOOKAT},
      {"MATRIX_KAVEL", MATRIX_KAVEL},
      {"MATRIX_VIEWSPACE", MATRIX_VIEWSPACE},
      {"MATRIX_CAMERA_SHEAR", MATRIX_CAMERA_SHEAR},
  };
  type->AddConstants(kConstants);
}

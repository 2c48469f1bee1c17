#pragma once
// Pivot: the Node that has a place in space, the base of every drawable, light,
// sound, physical and container node. It holds a local position, orientation
// (a unit quaternion) and uniform scale, two pivot flags and a matrix mode that
// says how the world matrix is formed: normally from the transform parent's,
// but also glued to the current camera, turned toward it, or in screen space.
//
// Matrices are row-major with row vectors (p' = p M): rows 0-2 of the world
// matrix are the world axes, row 3 the world position.
//
// The world matrix is cached. Setters compare before they store, so unchanged
// values cause no propagation and no listener calls; a change marks the pivot
// and its descendants stale (OnTransformChanged) and never recomputes eagerly.
// A pivot that was told of a change and not brought up to date since has told
// its subtree already, so a second change before the next query (a position,
// then an orientation) stops there instead of walking the subtree again.
// Every world query brings the cache up to date first; pivots in a camera-
// dependent mode recompute on every query, and when the result changed they
// mark their descendants stale. A descendant that is already valid does not ask
// its ancestors again, so camera-dependent ancestors must be queried first
// (the rendering walk goes parents first). A camera whose own matrix depends on
// the pivot being formed (a camera riding on a billboard, a camera in a
// camera-dependent mode) reads that pivot's cache as it stands.
//
// Cheap: local getters and setters, world queries on a valid cache. Linear in
// the subtree: a transform change (marking only, a loop that skips subtrees
// told already). A query updates a chain of stale ancestors from the top down
// in a loop. Main thread only.
#include <cstddef>

#include "core/Types.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "scene/Node.h"

namespace platform {
class GfxSlotArena;
}

class ClassType;
class Property;

// Node flag set by the Pivot constructor: the node is a Pivot.
constexpr uint32 NODE_IS_PIVOT = 0x20000;
// Node flag set by the constructor of every class that overrides
// Pivot::OnTransformChanged: the change walk calls the override only for
// pivots that carry it, and marks every other pivot stale in place.
constexpr uint32 NODE_HEARS_TRANSFORM = 0x200000;
// Node flag kept equal to the pivot's PIVOT_ABSOLUTE: the walks test it in the
// flag word they read anyway.
constexpr uint32 NODE_PIVOT_ABSOLUTE = 0x400000;
// Node flag set by the Pivot constructor when the pivot took an arena slot
// (NewInArena): only there does the slot some way ahead hold another pivot,
// so only there do the walks ask the cache for it.
constexpr uint32 NODE_IN_PIVOT_ARENA = 0x800000;

enum : uint32 {
  PIVOT_ABSOLUTE = 1,  // ignores the ancestors' transforms
  PIVOT_25D = 2,       // only rotation about z is allowed
};

// How the world matrix is formed (see ComputeWorldMatrix in Pivot.cpp).
enum : uint32 {
  MATRIX_NORMAL = 0,
  MATRIX_BILLBOARD = 1,
  MATRIX_SKYBOX = 2,
  MATRIX_SCREEN = 3,
  MATRIX_CAMERA_SPACE = 4,
  MATRIX_CAMERA_LOOKAT = 5,
  MATRIX_KAVEL = 6,
  MATRIX_VIEWSPACE = 7,
  MATRIX_CAMERA_SHEAR = 8,
  MATRIX_MODE_COUNT = 9,
};

// SCREEN and VIEWSPACE place pivots in screen space.
inline bool IsScreenSpaceMode(uint32 mode) { return mode == MATRIX_SCREEN || mode == MATRIX_VIEWSPACE; }

class Pivot : public Node {
 public:
  static ClassType* ClassRecord;
  // The "pos" and "orient" properties, whose listeners hear every change.
  static Property* PosProperty;
  static Property* OrientProperty;

  // At the origin, identity orientation, scale 1, flags and mode 0, stale.
  Pivot();
  // Plain pivots live in one arena of equal slots (platform::GfxSlotArena): a
  // scene's pivots, made one after another as a file loads, lie side by side in
  // tree order, and each is placed so that its world matrix starts a cache
  // line: the change walk then reads one line of a pivot (links, flags, the
  // stale marks) and the world walk two (that one and the matrix). Subclasses
  // larger than a Pivot take the global heap.
  static void* operator new(size_t bytes);
  static void operator delete(void* pivot, size_t bytes);
  // Arena slots in use (plain pivots alive).
  static size_t LiveInArena();
  // A slot of `arena` (or the heap, as AllocateFromArena) for a pivot class
  // with an arena of its own; a pivot made in a slot gets
  // NODE_IN_PIVOT_ARENA, so the walks hint the cache at its neighbours.
  static void* NewInArena(platform::GfxSlotArena& arena, size_t bytes);
  // Where the world matrix lies in the object; the walked fields take the 64
  // bytes before it and the matrix itself.
  static constexpr size_t MatrixOffset();

  // 4 for "orient" while PIVOT_25D is set, else as Node.
  int GetPropertyEditMode(Property* property) override;
  ClassType* GetClass() const override;
  // Marks the world matrix stale, then as Node (which tells the subtree).
  void OnParentChanged(Node* parent, bool attached) override;
  int GetTreeIcon() override { return 1; }

  // Moves the pivot to the centre of its pivot descendants' world positions,
  // keeping every descendant where it is in the world (see Pivot.cpp).
  virtual void Center();
  // Marks the world matrix stale and tells the descendants, through non-pivot
  // nodes; a PIVOT_ABSOLUTE descendant and its subtree are left alone.
  // Subclasses that cache anything derived from the transform override it,
  // call the base and set NODE_HEARS_TRANSFORM in their constructors. The
  // descendants are reached by a loop, not by recursion, so any depth of tree
  // is safe; inside that loop the base only marks.
  virtual void OnTransformChanged();
  // Stores a different value, then OnTransformChanged, then the "pos" listeners.
  // An infinity or NaN is refused (logged), here and in the other transform
  // setters.
  virtual void SetPos(float3 position);
  // With PIVOT_25D, x and y are zeroed first; the result is normalised (a zero
  // quaternion becomes the identity); a different value is stored, then
  // OnTransformChanged, then the "orient" listeners.
  virtual void SetOrient(quaternion orientation);

  // --- local state ---
  const float3& GetPos() const { return pos; }
  const quaternion& GetOrient() const { return orient; }
  float GetScale() const { return scale; }
  // A value not greater than 0 (or NaN) is ignored; infinity is refused.
  void SetScale(float value);
  uint32 GetPivotFlags() const { return pivotFlags; }
  // Storing a change of PIVOT_ABSOLUTE keeps the world position and orientation.
  void SetPivotFlags(uint32 value);
  uint32 GetMatrixMode() const { return matrixMode; }
  // Keeps the world position where the new mode allows it; while a scene file
  // loads (ScenePhase 2) only the value is stored.
  void SetMatrixMode(uint32 mode);
  bool IsWorldMatrixValid() const { return worldMatrixValid; }
  bool IsCameraDependent() const { return (CameraDependentModes >> matrixMode) & 1; }

  // --- world queries (each brings the cache up to date first) ---
  void UpdateWorldMatrix();
  // Inline: the rendering and physics walks ask every pivot for it.
  const Matrix4* GetWorldMatrix() {
    if (!worldMatrixValid || IsCameraDependent()) UpdateStaleWorldMatrix();
    return &worldMatrix;
  }
  float3 GetWorldPos() { return GetWorldMatrix()->GetRow(3); }
  // Row i (0..2) of the world matrix; a bad index gives zero (logged).
  float3 GetWorldAxis(int i);
  float3 GetWorldZAxis();
  // Length of the world matrix's row 0.
  float GetWorldScale();
  // The rotation of the world matrix (its scale taken out) when the node has a
  // parent and PIVOT_ABSOLUTE is clear; else orient.
  quaternion GetWorldOrient();
  float3 LocalToWorld(const float3& point);
  // Through the inverse world matrix (all zero when it is singular).
  float3 WorldToLocal(const float3& point);
  float3 LocalDirToWorld(const float3& direction);
  // Through the transpose of the world 3x3.
  float3 WorldDirToLocal(const float3& direction);

  // The pivot whose world matrix this one builds on: null with PIVOT_ABSOLUTE
  // or in SKYBOX; else the nearest pivot ancestor (other nodes are skipped)
  // when its mode is this one's or neither mode is screen-space; else null.
  Pivot* GetTransformParent();

  // --- world-space setters (through SetPos / SetOrient) ---
  void SetWorldPos(const float3& position);
  void SetWorldOrient(const quaternion& orientation);
  // Derives pos, scale and orient from a world matrix in the modes that allow
  // it, writing them without listeners, then OnTransformChanged.
  void SetWorldMatrix(const Matrix4& matrix);
  // Takes the transform that carries a onto b; nothing when either is null.
  void AlignPivotToPivot(Pivot* a, Pivot* b);
  // Turns the pivot so that world row i is v (unit length expected); a bad
  // index or a zero vector is refused (logged).
  void SetAxis(int i, float3 v);

  // --- script helpers (angles in radians) ---
  void RotateAroundLocalX(float angle);
  void RotateAroundLocalY(float angle);
  void RotateAroundLocalZ(float angle);
  void RotateAroundWorldX(float angle);
  void RotateAroundWorldY(float angle);
  void RotateAroundWorldZ(float angle);
  void MoveLocal(float3 offset);
  void RotateLocal(quaternion rotation);
  void SetPosOrientFromCameraProxy();

 private:
  // The modes whose world matrix follows the current camera, one bit each.
  static constexpr uint32 CameraDependentModes = 1u << MATRIX_BILLBOARD | 1u << MATRIX_SKYBOX |
                                                 1u << MATRIX_CAMERA_SPACE | 1u << MATRIX_CAMERA_LOOKAT |
                                                 1u << MATRIX_VIEWSPACE | 1u << MATRIX_CAMERA_SHEAR;

  static constexpr uint8 kRowsOverNoParent = 16;
  static constexpr uint8 kRowsStale = 127;

  // The walk of OnTransformChanged over the subtree.
  void PassChangeDown();
  // The axis rows of the cached world matrix changed: the pivots whose world
  // matrices build on them (the nearest pivots below) form theirs again.
  void FormChildRowsAgain();
  // UpdateWorldMatrix once the cache is known stale or camera-dependent.
  void UpdateStaleWorldMatrix();
  // UpdateWorldMatrix beyond its usual case: brings stale transform parents
  // up to date, then forms the matrix of any mode.
  void UpdateOverStaleParents(Pivot* parent);
  // Forms the world matrix of the current mode over the transform parent
  // (which is up to date, or null).
  void ComputeWorldMatrix(Matrix4& out, Pivot* parent);
  // Stores a newly formed world matrix: the descendants are told when it
  // differs from a valid cache; the cache is valid afterwards.
  void StoreWorldMatrix(const Matrix4& formed);
  // This pivot (or a subtree below it) has not been told of changes made
  // above it: it and every pivot above it walk their next change down in
  // full again.
  void ForgetChangePassedDown();

  // Everything the two walks read or write follows the node's links and flag
  // word without a gap and ends with the world matrix: 128 bytes, two cache
  // lines in an arena slot (the matrix on a line of its own), so a change walk
  // reads one line of a pivot and the world walk two. PIVOT_ABSOLUTE is
  // mirrored in the node flags (NODE_PIVOT_ABSOLUTE) for the same reason, and
  // the mode (always below MATRIX_MODE_COUNT) takes a byte.
  bool worldMatrixValid = false;
  // OnTransformChanged has reached this pivot and its subtree since the world
  // matrix was last brought up to date (so the world matrix is stale). Pivots
  // whose matrices build on this one cannot have been brought up to date
  // since either: they update their transform parents first.
  bool changePassedDown = false;
  uint8 formingWorldMatrix : 1 = false;  // ComputeWorldMatrix is running
  // What the axis rows (0-2) of the cached world matrix were last formed over,
  // besides this pivot's orientation and scale: kRowsOverNoParent, or the sign
  // pattern of the NORMAL parent's position row then (the axis rows add its
  // signed zeros) with the parent's axis rows as they are now; kRowsStale when
  // they have to be formed again (set by the setters of orientation, scale,
  // pivot flags and mode, by a new parent, and by a change of the axis rows
  // this pivot's build on). A rebuild of a pivot carried along by its parent
  // then forms only the position row.
  uint8 rowsKey : 7 = kRowsStale;
  uint8 matrixMode = MATRIX_NORMAL;
  float3 pos;
  quaternion orient;
  float scale = 1.0f;
  Matrix4 worldMatrix;
  uint32 pivotFlags = 0;
};

// Pivot is not standard-layout; offsetof is exact on the compilers we build
// with, and PivotChangeWalkTest checks where the fields come out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t Pivot::MatrixOffset() { return offsetof(Pivot, worldMatrix); }
#pragma GCC diagnostic pop

// The node as a Pivot (by its node flag), or null.
inline Pivot* AsPivot(Node* node) { return node && node->HasFlag(NODE_IS_PIVOT) ? static_cast<Pivot*>(node) : nullptr; }

// The rotation that turns +Z toward d (pitch about x, then yaw about y); the
// identity for a zero direction.
quaternion DirectionToQuaternion(float3 d);

// Registers class Pivot (after Node): its properties, script methods and the
// PIVOT_ and MATRIX_ constants.
void RegisterPivotClass();

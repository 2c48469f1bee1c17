// How a transform change reaches a pivot's subtree: once per change until the
// subtree is brought up to date, again after that, to pivots attached since,
// and to the subtree of a pivot that a receiver moves during the walk; the
// world matrix stays bit for bit the full matrix product, also when only its
// position row is stored; and plain pivots sit in cache-line arena slots.
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "PivotFixture.h"
#include "core/Random.h"
#include "core/math/RandomHelpers.h"
#include "scene/ContainerBox.h"
#include "scene/PathPivot.h"

namespace {

// A pivot that counts how often it is told of a transform change and can act
// on it, as the pivots that cache derived state do.
class HookedPivot : public Pivot {
 public:
  HookedPivot() { flags |= NODE_HEARS_TRANSFORM; }
  void OnTransformChanged() override {
    ++told;
    if (onTold) onTold();
    Pivot::OnTransformChanged();
  }
  int told = 0;
  std::function<void()> onTold;
};

class PivotChangeWalkTest : public PivotTest {
 protected:
  // The child's world matrix holds the very bits of its local S R T times the
  // parent's world matrix (the identity without a parent).
  static bool IsFullProduct(Pivot* child, Pivot* parent) {
    float rows[12];
    child->GetOrient().ToMatrix(rows);
    for (float& element : rows) element *= child->GetScale();
    Matrix4 local;
    local.FromRotation(rows);
    local(3, 0) = child->GetPos().x;
    local(3, 1) = child->GetPos().y;
    local(3, 2) = child->GetPos().z;
    Matrix4 expected = parent ? local * *parent->GetWorldMatrix() : local;
    return std::memcmp(child->GetWorldMatrix()->m, expected.m, sizeof expected.m) == 0;
  }

  HookedPivot* MakeHooked(Node* parent, float3 pos = {}) {
    auto* pivot = new HookedPivot;
    pivot->AttachAsLastChild(parent);
    pivot->SetPos(pos);
    pivot->told = 0;
    return pivot;
  }
};

TEST_F(PivotChangeWalkTest, SecondChangeBeforeAQueryStopsAtTheToldSubtree) {
  Pivot* root = Make("root");
  HookedPivot* child = MakeHooked(root, {0, 1, 0});
  HookedPivot* grandchild = MakeHooked(child, {0, 0, 1});
  grandchild->GetWorldMatrix();

  root->SetPos({1, 0, 0});
  root->SetOrient(AxisAngle(1.0f, {0, 0, 1}));
  root->SetScale(2);
  EXPECT_EQ(child->told, 1);
  EXPECT_EQ(grandchild->told, 1);
  EXPECT_FALSE(grandchild->IsWorldMatrixValid());

  // Brought up to date, the subtree hears the next change again.
  grandchild->GetWorldMatrix();
  root->SetPos({2, 0, 0});
  EXPECT_EQ(child->told, 2);
  EXPECT_EQ(grandchild->told, 2);
  // Only the parent brought up to date: its children, told and still stale,
  // are not told again, and still come out right.
  root->GetWorldMatrix();
  root->SetPos({3, 0, 0});
  EXPECT_EQ(child->told, 2);
  EXPECT_EQ(grandchild->told, 2);
  EXPECT_TRUE(VectorNear(grandchild->GetWorldPos(), root->LocalToWorld({0, 1, 1})));
}

TEST_F(PivotChangeWalkTest, PivotAttachedBelowAToldPivotHearsItsNextChange) {
  Pivot* root = Make("root");
  Pivot* middle = Make("middle", root);
  root->GetWorldMatrix();
  root->SetPos({1, 0, 0});  // told middle; nothing brought up to date
  // A subtree brought up to date elsewhere, then moved below the told pivots.
  Pivot* elsewhere = Make("elsewhere");
  Node* folder = Make<Folder>("folder", elsewhere);
  HookedPivot* moved = MakeHooked(folder, {0, 0, 1});
  moved->GetWorldMatrix();
  folder->AttachAsLastChild(middle);
  moved->told = 0;

  root->SetPos({2, 0, 0});
  EXPECT_EQ(moved->told, 1);
  EXPECT_EQ(moved->GetWorldPos(), float3(2, 0, 1));
}

TEST_F(PivotChangeWalkTest, PivotMovedByAReceiverDuringTheWalkTellsItsOwnSubtree) {
  Pivot* root = Make("root");
  HookedPivot* follower = MakeHooked(root);
  Pivot* other = Make("other");
  Pivot* otherChild = Make("other child", other, {0, 1, 0});
  otherChild->GetWorldMatrix();
  follower->onTold = [&] { other->SetPos(root->GetPos()); };
  root->GetWorldMatrix();

  root->SetPos({5, 0, 0});
  EXPECT_FALSE(otherChild->IsWorldMatrixValid());
  EXPECT_EQ(otherChild->GetWorldPos(), float3(5, 1, 0));
}

// Each level of a comb branches (the spine goes on first, a leaf follows), so
// the walk has more places to come back to than it keeps room for; an
// absolute pivot's subtree is passed over, and a receiver that moves a leaf
// the walk has still to come back to takes it out of the walk.
TEST_F(PivotChangeWalkTest, ACombDeeperThanTheWalksRoomIsToldInPreOrder) {
  // What the receiver at level 10 does to a leaf the walk has still to come
  // back to: nothing, move it away, or delete it outright.
  enum Edit { NONE, MOVE, DELETE };
  for (Edit receiverEdit : {NONE, MOVE, DELETE}) {
    SCOPED_TRACE(receiverEdit);
    Pivot* root = Make("root");
    Pivot* elsewhere = Make("elsewhere");
    std::vector<Node*> told;
    std::vector<HookedPivot*> spine, leaves;
    Node* above = root;
    for (int level = 0; level < 40; ++level) {
      spine.push_back(MakeHooked(above));
      leaves.push_back(MakeHooked(above, {0, 0, 1}));
      above = spine.back();
    }
    Pivot* absolute = Make("absolute", leaves[20]);
    absolute->SetPivotFlags(PIVOT_ABSOLUTE);
    HookedPivot* belowAbsolute = MakeHooked(absolute);
    MakeHooked(leaves[20]);  // after the absolute one, told again
    for (HookedPivot* pivot : spine) pivot->onTold = [&told, pivot] { told.push_back(pivot); };
    for (HookedPivot* pivot : leaves) pivot->onTold = [&told, pivot] { told.push_back(pivot); };
    HookedPivot* lastBelow = static_cast<HookedPivot*>(leaves[20]->GetLastChild());
    lastBelow->onTold = [&told, lastBelow] { told.push_back(lastBelow); };
    belowAbsolute->onTold = [&told, belowAbsolute] { told.push_back(belowAbsolute); };
    if (receiverEdit != NONE) spine[10]->onTold = [&] {
      told.push_back(spine[10]);
      if (receiverEdit == MOVE)
        leaves[5]->AttachAsLastChild(elsewhere);
      else
        delete leaves[5];
    };
    for (Node* node = root; node; node = node->GetNextInSubtree(root, true)) AsPivot(node)->GetWorldMatrix();

    root->SetPos({1, 0, 0});
    std::vector<Node*> expected;
    for (Node* node = root->GetFirstChild(); node; node = node->GetNextInSubtree(root, node != absolute))
      if (node != absolute) expected.push_back(node);
    EXPECT_EQ(told, expected);
    EXPECT_EQ(told.size(), receiverEdit == NONE ? 81u : 80u);
    EXPECT_TRUE(belowAbsolute->IsWorldMatrixValid());
    EXPECT_FALSE(lastBelow->IsWorldMatrixValid());
    root->Destroy();
    elsewhere->Destroy();
  }
}

// The walk runs the override only for classes that say they have one; the
// scene's own such classes must still hear a change made above them.
TEST_F(PivotChangeWalkTest, ContainersAndPathPivotsBelowAMovedPivotHearTheChange) {
  RegisterPathPivotClass();
  Pivot* root = Make("root");
  Node* folder = Make<Folder>("folder", root);
  auto* box = Make<ContainerBox>("box", folder);
  auto* path = Make<PathPivot>("path", box);
  path->GetWorldMatrix();
  box->RecomputeExtents();
  ASSERT_TRUE(box->GetExtentFlagsWord() & EXTENTS_VALID);
  uint64 pathChanges = GetPathChangeCount();

  root->SetPos({1, 0, 0});
  EXPECT_FALSE(box->GetExtentFlagsWord() & EXTENTS_VALID);
  EXPECT_EQ(GetPathChangeCount(), pathChanges + 1);
  EXPECT_EQ(path->GetWorldPos(), float3(1, 0, 0));
}

// Change detection compares the world matrix exactly, so the composition must
// give the very floats of the full product: local S R T times the parent's.
TEST_F(PivotChangeWalkTest, WorldMatrixIsTheFullProductBitForBit) {
  SeedRandom(7);
  auto random = [] { return RandomRange(-3.0f, 3.0f); };
  Pivot* parent = Make("parent");
  Pivot* child = Make("child", parent);
  auto expectFullProduct = [&](const char* step, int i) {
    EXPECT_TRUE(IsFullProduct(child, parent)) << step << ", case " << i;
  };
  for (int i = 0; i < 200; ++i) {
    parent->SetPos({random(), random(), i % 7 == 0 ? -0.0f : random()});
    parent->SetOrient(quaternion(random(), random(), random(), random()));
    parent->SetScale(std::fabs(random()) + 0.01f);
    // Zero components give the signed zeros a shortened product would lose.
    child->SetPos({i % 3 == 0 ? 0.0f : random(), i % 5 == 0 ? -0.0f : random(), random()});
    child->SetOrient(i % 4 == 0 ? quaternion() : quaternion(random(), random(), random(), random()));
    child->SetScale(std::fabs(random()) + 0.01f);
    expectFullProduct("moved and turned", i);
    // Only the parent's position changes: the child's axis rows keep their
    // bits and only its position row is stored.
    parent->SetPos({random(), i % 2 == 0 ? -0.0f : random(), random()});
    expectFullProduct("carried along", i);
  }
}

// A pivot carried along by a moved parent forms only its position row. Its
// axis rows still add 0 times the parent's position, so a parent moving to the
// other side of an axis can flip the sign of a zero in them, and that change
// goes on down the chain: orientations with signed zeros, a folder in between
// and each pivot queried first, against the full products.
TEST_F(PivotChangeWalkTest, CarriedPivotsKeepTheFullProductWhenZerosChangeSign) {
  const quaternion turns[] = {{0, 0, 0, 1},  {-0.0f, 0, 0, 1},  {0, -0.0f, 0, 1}, {0, 0, -0.0f, 1},
                              {0, 0, 0, -1}, {-0.0f, -0.0f, -0.0f, -1}, {1, -0.0f, 0, 0}, {0, 1, -0.0f, 0},
                              {0, -0.0f, 1, 0}};
  const float3 places[] = {{1, 2, 3}, {-1, 2, 3}, {-1, -2, 3}, {1, -2, -3}, {-0.0f, 0, -0.0f}, {0, -1, 0}};
  constexpr int kTurns = int(std::size(turns));
  Pivot* root = Make("root");
  Pivot* middle = Make("middle", root, {0, -0.0f, 1});
  Pivot* leaf = Make("leaf", Make<Folder>("folder", middle), {-0.0f, 1, 0});
  Pivot* chain[] = {root, middle, leaf};
  // SetOrient takes no turn equal as floats to the current one.
  auto turn = [](Pivot* pivot, const quaternion& q) {
    pivot->SetOrient({0.6f, 0, 0, 0.8f});
    pivot->SetOrient(q);
  };
  for (int combination = 0; combination < 2 * kTurns * kTurns * kTurns; ++combination) {
    // Far enough from the root, the middle keeps the signs of its position
    // while the root crosses the axes: only the signs in its axis rows change.
    middle->SetPos(combination % 2 ? float3(10, -10, 10) : float3(0, -0.0f, 1));
    turn(root, turns[combination / 2 % kTurns]);
    turn(middle, turns[combination / (2 * kTurns) % kTurns]);
    turn(leaf, turns[combination / (2 * kTurns * kTurns)]);
    for (int move = 0; move < int(std::size(places)); ++move) {
      root->SetPos(places[move]);
      // Asked first, the leaf brings the stale pivots above it up to date.
      Pivot* first = chain[(combination + move) % 3];
      first->GetWorldMatrix();
      EXPECT_TRUE(IsFullProduct(root, nullptr)) << combination << ", move " << move;
      EXPECT_TRUE(IsFullProduct(middle, root)) << combination << ", move " << move;
      EXPECT_TRUE(IsFullProduct(leaf, middle)) << combination << ", move " << move;
    }
  }
}

// A parent whose world position overflows gives no sign pattern to key the
// child's rows on; every turn of the child must still reach its matrix.
TEST_F(PivotChangeWalkTest, APivotUnderANonFiniteParentPositionStillTurns) {
  Pivot* root = Make("root", nullptr, {3e38f, 0, 0});
  Pivot* parent = Make("parent", root, {3e38f, 0, 0});
  Pivot* child = Make("child", parent, {1, 0, 0});
  child->GetWorldMatrix();
  const float half = std::sqrt(0.5f);
  const quaternion turns[] = {{0, 0, half, half}, {half, 0, 0, half}, {0, 0, 0, 1}};
  for (const quaternion& q : turns) {
    child->SetOrient(q);
    float rows[12];
    q.ToMatrix(rows);
    Matrix4 local;
    local.FromRotation(rows);
    // The x column holds 0 times the parent's infinite x: NaN, as the full
    // product gives. The other columns are the child's own turn.
    const Matrix4& m = *child->GetWorldMatrix();
    for (int i : {1, 2, 5, 6, 9, 10}) EXPECT_EQ(m.m[i], local.m[i]) << i;
  }
}

TEST_F(PivotChangeWalkTest, PlainPivotsKeepTheirWalkedFieldsOnTwoCacheLinesAndLargerOnesTakeTheHeap) {
  size_t before = Pivot::LiveInArena();
  Pivot* a = Make("a");
  Pivot* b = Make("b", a);
  // The world matrix starts a line; the local transform (after the links and
  // flags) fills the line before it.
  for (Pivot* pivot : {a, b}) {
    auto matrix = reinterpret_cast<uintptr_t>(pivot->GetWorldMatrix());
    auto local = reinterpret_cast<uintptr_t>(&pivot->GetPos());
    auto scale = reinterpret_cast<uintptr_t>(&pivot->GetOrient()) + sizeof(quaternion);
    EXPECT_EQ(matrix % 64, 0u);
    EXPECT_EQ(local / 64, matrix / 64 - 1);
    EXPECT_EQ(scale / 64, matrix / 64 - 1);
  }
  // A subclass with more fields than a slot holds.
  struct LargePivot : Pivot {
    char extra[512] = {};
  };
  auto* large = new LargePivot;
  large->AttachAsLastChild(a);
  EXPECT_EQ(Pivot::LiveInArena(), before + 2);
  // Only the arena's pivots ask the cache for the slot ahead of them.
  Pivot onStack;
  EXPECT_TRUE(a->HasFlag(NODE_IN_PIVOT_ARENA));
  EXPECT_TRUE(b->HasFlag(NODE_IN_PIVOT_ARENA));
  EXPECT_FALSE(large->HasFlag(NODE_IN_PIVOT_ARENA));
  EXPECT_FALSE(onStack.HasFlag(NODE_IN_PIVOT_ARENA));
  a->Destroy();
  EXPECT_EQ(Pivot::LiveInArena(), before);
}

}  // namespace

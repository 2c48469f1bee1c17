/*
 * Tests Pivot transforms: world matrices in each matrix mode with and without a camera, which
 * ancestor supplies the transform, stale marking with lazy recomputation, refusal of unchanged or
 * invalid values, world-space setters, rotation helpers, centring and the script interface.
 * PivotTransformTest adds change callbacks to the pos and orient properties that count calls in
 * file-scope globals. Those counters are zeroed in SetUp and again before each action a test
 * checks. Cases build their nodes under the fixture's folder and usually delete them before the
 * next case.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "PivotFixture.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

namespace {

// Used as the angle of every quarter turn in these tests.
constexpr float kHalfPi = 1.5707964f;

const float3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// File-scope state because the callbacks are plain function pointers that carry nothing of their
// own.
int g_posCalls = 0;
int g_orientCalls = 0;
float3 g_lastOldPos, g_lastNewPos;

// Decodes the old and new values as float3 through WordCodec, so a test can check both sides of
// the last position change.
void CountPos(Entity*, const void* oldValue, const void* newValue) {
  ++g_posCalls;
  g_lastOldPos = WordCodec<float3>::Read(static_cast<const Word*>(oldValue));
  g_lastNewPos = WordCodec<float3>::Read(static_cast<const Word*>(newValue));
}
void CountOrient(Entity*, const void*, const void*) { ++g_orientCalls; }

class PivotTransformTest : public PivotTest {
 protected:
  void SetUp() override {
    PivotTest::SetUp();
    // Zeroed before the callbacks are added, so each test starts its counts from nothing.
    g_posCalls = g_orientCalls = 0;
    Pivot::PosProperty->AddChangeCallback(nullptr, &CountPos, 0);
    Pivot::OrientProperty->AddChangeCallback(nullptr, &CountOrient, 0);
  }

  // A pivot at (10, 0, 0), turned 90 degrees about y, scale 2.
  Pivot* MakeTurnedParent(Node* parent = nullptr) {
    // Its orientation maps x to -z and z to x; with scale 2, a child's local offset is turned and
    // doubled.
    Pivot* pivot = Make("parent", parent, {10, 0, 0});
    pivot->SetOrient(AxisAngle(kHalfPi, kY));
    pivot->SetScale(2);
    return pivot;
  }
};

// World matrices of the modes. The child sits at (1, 2, 3) with scale 3; the
// pivot parent P at (10, 0, 0) is turned 90 degrees about y (x -> -z, z -> x)
// with scale 2; the screen parent at (100, 50, 0) has scale 5; the shear parent
// sits at (1, 0, 0).
TEST_F(PivotTransformTest, WorldMatrixPerModeAndCamera) {
  // The order of these kinds matches the parents array built in the loop, which is indexed by
  // c.parent.
  enum ParentKind { kNone, kPivot, kPivotThroughFolder, kScreenPivot, kShearPivot };
  const quaternion turned = AxisAngle(kHalfPi, kY);
  const quaternion none;
  // Rows of the 90-degree turn about y, scaled.
  auto r0 = [](float s) { return float4(0, 0, -s, 0); };
  auto r1 = [](float s) { return float4(0, s, 0, 0); };
  auto r2 = [](float s) { return float4(s, 0, 0, 0); };
  // Identity rows; at gives a translation row with w = 1.
  const float4 i0(1, 0, 0, 0), i1(0, 1, 0, 0), i2(0, 0, 1, 0);
  auto at = [](float x, float y, float z) { return float4(x, y, z, 1); };

  // One world-matrix case: the child's mode, its pivot flags, its orientation and position, the
  // parent kind, an optional camera, and the expected world matrix.
  struct Case {
    const char* name;
    uint32 mode;
    uint32 pivotFlags;
    ParentKind parent;
    bool camera;
    // In "camera space" the child's (1, 2, 3) is turned like the camera, 1*(0, 0, -1) + 2*(0, 1,
    // 0) + 3*(1, 0, 0) = (3, 2, -1), then moved by the camera's (0, 5, 0) to (3, 7, -1), with the
    // rows scaled by the child's 3.
    float3 cameraPos;
    quaternion cameraOrient;
    quaternion orient;
    float3 pos;
    Matrix4 expected;
  };
  // Trace of the first case, where the folder passes P's matrix on: the child's rows 3 times the
  // identity with translation (1, 2, 3), times P's rows, give rows 6 times the turn and
  // translation (1, 2, 3)*P3x3 + (10, 0, 0) = (6, 4, -2) + (10, 0, 0) = (16, 4, -2). In "skybox
  // with camera" the position is added to the camera's (0, 5, 0), giving (1, 7, 3), and only the
  // child's turn remains; in "screen under screen" it is added to (100, 50, 0), giving (101, 52,
  // 3).
  const Case cases[] = {
      {"normal through a non-pivot parent",
       MATRIX_NORMAL,
       0,
       kPivotThroughFolder,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows(r0(6), r1(6), r2(6), at(16, 4, -2))},
      {"absolute",
       MATRIX_NORMAL,
       PIVOT_ABSOLUTE,
       kPivot,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows({3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, at(1, 2, 3))},
      {"screen under normal",
       MATRIX_SCREEN,
       0,
       kPivot,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows(i0, i1, i2, at(1, 2, 3))},
      {"screen under screen",
       MATRIX_SCREEN,
       0,
       kScreenPivot,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows(i0, i1, i2, at(101, 52, 3))},
      {"viewspace under screen",
       MATRIX_VIEWSPACE,
       0,
       kScreenPivot,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows(i0, i1, i2, at(1, 2, 3))},
      {"skybox without camera",
       MATRIX_SKYBOX,
       0,
       kPivot,
       false,
       {},
       none,
       turned,
       {1, 2, 3},
       Rows(r0(1), r1(1), r2(1), at(0, 0, 0))},
      {"skybox with camera",
       MATRIX_SKYBOX,
       0,
       kPivot,
       true,
       {0, 5, 0},
       none,
       turned,
       {1, 2, 3},
       Rows(r0(1), r1(1), r2(1), at(1, 7, 3))},
      {"billboard without camera",
       MATRIX_BILLBOARD,
       0,
       kNone,
       false,
       {},
       none,
       turned,
       {1, 2, 3},
       Rows(i0, i1, i2, at(1, 2, 3))},
      {"billboard faces the camera",
       MATRIX_BILLBOARD,
       0,
       kNone,
       true,
       {0, 5, 0},
       turned,
       none,
       {1, 2, 3},
       Rows(r0(1), r1(1), r2(1), at(1, 2, 3))},
      // The parent's rotation is taken out by its transposed 3x3, so its scale
      // comes in twice.
      {"billboard under a scaled parent",
       MATRIX_BILLBOARD,
       0,
       kPivot,
       true,
       {0, 5, 0},
       turned,
       none,
       {1, 2, 3},
       Rows(r0(4), r1(4), r2(4), at(16, 4, -2))},
      {"camera space",
       MATRIX_CAMERA_SPACE,
       0,
       kPivot,
       true,
       {0, 5, 0},
       turned,
       none,
       {1, 2, 3},
       Rows(r0(3), r1(3), r2(3), at(3, 7, -1))},
      {"camera space without camera",
       MATRIX_CAMERA_SPACE,
       0,
       kPivot,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows({3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 3, 0}, at(1, 2, 3))},
      {"look-at without parent",
       MATRIX_CAMERA_LOOKAT,
       0,
       kNone,
       true,
       {11, 2, 3},
       none,
       turned,
       {1, 2, 3},
       Rows(r0(1), r1(1), r2(1), at(1, 2, 3))},
      {"look-at under a scaled parent",
       MATRIX_CAMERA_LOOKAT,
       0,
       kPivot,
       true,
       {26, 4, -2},
       none,
       none,
       {1, 2, 3},
       Rows(r0(4), r1(4), r2(4), at(16, 4, -2))},
      {"kavel", MATRIX_KAVEL, 0, kPivot, true, {0, 5, 0}, turned, turned, {1, 2, 3}, Rows(i0, i1, i2, at(0, 0, 0))},
      {"shear without camera",
       MATRIX_CAMERA_SHEAR,
       0,
       kNone,
       false,
       {},
       none,
       none,
       {1, 2, 3},
       Rows(i0, i1, {1, 2, 1, 0}, at(3, 6, 3))},
      {"shear with camera and projection",
       MATRIX_CAMERA_SHEAR,
       0,
       kNone,
       true,
       {0, 5, 0},
       none,
       none,
       {1, 2, 3},
       Rows(i0, i1, {1, 2, 1, 0}, at(3, 11, 3))},
      {"shear under shear adds the parent's pos",
       MATRIX_CAMERA_SHEAR,
       0,
       kShearPivot,
       false,
       {},
       none,
       none,
       {0, 2, 3},
       Rows(i0, i1, {1, 2, 1, 0}, at(3, 6, 3))},
  };
  // A perspective projection; the shear cancels through its inverse.
  render.projection = Rows({2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0});

  // Every parent is rebuilt for each case and removed at its end, so no case sees state left by
  // another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pivot* pivotParent = MakeTurnedParent();
    Node* folder = Make<Folder>("folder", pivotParent);
    // The screen parent's scale 5 shows up in no expected row of "screen under screen", whose rows
    // are the identity.
    Pivot* screen = Make("screen", nullptr, {100, 50, 0});
    screen->SetMatrixMode(MATRIX_SCREEN);
    screen->SetScale(5);
    Pivot* shear = Make("shear", nullptr, {1, 0, 0});
    shear->SetMatrixMode(MATRIX_CAMERA_SHEAR);
    Node* parents[] = {world, pivotParent, folder, screen, shear};
    // Only camera cases set CurrentCamera; the rest run with none, as the line after the check
    // restores.
    if (c.camera) MakeCamera(c.cameraPos, c.cameraOrient);

    // Set up detached and as a scene file does, so that no setter moves it.
    auto* child = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    // The child is set up before it is attached, so the setters see no parent.
    child->SetScale(3);
    child->SetOrient(c.orient);
    child->SetPivotFlags(c.pivotFlags);
    // While loading, SetMatrixMode only stores the mode; outside loading it could change pos to
    // keep the world position, as MatrixModeSwitchKeepsTheWorldPosition shows.
    ScenePhase = SCENEPHASE_LOADING;
    child->SetMatrixMode(c.mode);
    ScenePhase = SCENEPHASE_NONE;
    child->SetPos(c.pos);
    // Attaching last means the only world matrix ever computed is the one under the case's parent.
    child->AttachTo(parents[c.parent]);

    EXPECT_TRUE(MatrixNear(*child->GetWorldMatrix(), c.expected));
    // The camera pivot lives in the world tree too, so it is deleted here and the global pointer
    // is cleared with it.
    world->DeleteAllChildren();
    CurrentCamera = nullptr;
  }
}

// An unturned screen or view-space pivot takes its translation as its world
// matrix without multiplying; the bits must be the product's (zeros positive, a
// position of -0 giving +0), alone and under a parent of its mode.
TEST_F(PivotTransformTest, UnturnedScreenMatricesKeepTheProductsBits) {
  // Builds rotation times translation the way a general pivot would, so the bits can be compared
  // with the pivot's shortcut.
  auto product = [](const quaternion& q, const float3& p) {
    float rows[12];
    q.ToMatrix(rows);
    Matrix4 rotation, translation;
    rotation.FromRotation(rows);
    translation.SetTranslation(p.x, p.y, p.z);
    return rotation * translation;
  };
  // The orientations are the identity, its negation, one with negative zeros, and a real turn
  // about z.
  const quaternion orients[] = {quaternion(), quaternion(0, 0, 0, -1), quaternion(-0.0f, 0, -0.0f, 1),
                                AxisAngle(0.3f, kZ)};
  // The positions include negative zeros and very large and very small values, where a multiply
  // could change the bits.
  const float3 positions[] = {{3.5f, -7.25f, 0}, {-0.0f, 0.0f, -0.0f}, {1e30f, -1e-30f, 12345.678f}, {-2, -3, -4}};
  for (uint32 mode : {uint32(MATRIX_SCREEN), uint32(MATRIX_VIEWSPACE)})
    for (const quaternion& q : orients)
      for (const float3& p : positions) {
        // The parent is in the same mode, so the child's matrix combines with the parent's.
        Pivot* parent = Make("parent", nullptr, {10, -20, 0});
        parent->SetMatrixMode(mode);
        // Placed elsewhere first: a fresh pivot's +0 would keep out a -0.
        Pivot* alone = Make("alone", nullptr, {1, 1, 1});
        Pivot* child = Make("child", parent, {1, 1, 1});
        for (Pivot* pivot : {alone, child}) {
          pivot->SetMatrixMode(mode);
          pivot->SetOrient(q);
          pivot->SetPos(p);
        }
        // Confirms that a -0 position is really stored before its matrix bits are compared.
        ASSERT_EQ(std::signbit(alone->GetPos().x), std::signbit(p.x));
        const Matrix4 expectedAlone = product(alone->GetOrient(), p);
        // Row-vector order: the child's own product comes first, then the parent's world matrix.
        const Matrix4 expectedChild = expectedAlone * *parent->GetWorldMatrix();
        // memcmp compares bits, so a -0 where the product gives +0 fails here although == would
        // pass.
        EXPECT_EQ(0, std::memcmp(alone->GetWorldMatrix()->m, expectedAlone.m, sizeof expectedAlone.m))
            << "mode " << mode << " w " << q.w << " at " << p.x;
        EXPECT_EQ(0, std::memcmp(child->GetWorldMatrix()->m, expectedChild.m, sizeof expectedChild.m))
            << "mode " << mode << " w " << q.w << " at " << p.x;
        world->DeleteAllChildren();
      }
}

TEST_F(PivotTransformTest, TransformParentFollowsFlagsAndModes) {
  Pivot* normal = Make("normal");
  Pivot* screen = Make("screen");
  screen->SetMatrixMode(MATRIX_SCREEN);
  Pivot* viewspace = Make("viewspace");
  viewspace->SetMatrixMode(MATRIX_VIEWSPACE);
  Node* folder = Make<Folder>("folder", normal);

  struct Case {
    const char* name;
    Node* parent;
    uint32 mode;
    uint32 pivotFlags;
    Pivot* expected;
  };
  // In these cases a folder is skipped over, absolute and skybox pivots take no parent, and screen
  // pivots pair only with screen parents: normal under screen, screen under normal and screen
  // under viewspace all give null.
  const Case cases[] = {
      {"through a non-pivot node", folder, MATRIX_NORMAL, 0, normal},
      {"absolute", normal, MATRIX_NORMAL, PIVOT_ABSOLUTE, nullptr},
      {"skybox", normal, MATRIX_SKYBOX, 0, nullptr},
      {"billboard under normal", normal, MATRIX_BILLBOARD, 0, normal},
      {"screen under normal", normal, MATRIX_SCREEN, 0, nullptr},
      {"normal under screen", screen, MATRIX_NORMAL, 0, nullptr},
      {"screen under screen", screen, MATRIX_SCREEN, 0, screen},
      {"screen under viewspace", viewspace, MATRIX_SCREEN, 0, nullptr},
      {"no pivot above", world, MATRIX_NORMAL, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pivot* child = Make("child", c.parent);
    child->SetPivotFlags(c.pivotFlags);
    child->SetMatrixMode(c.mode);
    EXPECT_EQ(child->GetTransformParent(), c.expected);
    // Destroyed in each case, so every case gets a fresh child under its own parent.
    child->Destroy();
  }
}

TEST_F(PivotTransformTest, ChangeMarksDescendantsStaleWithoutRecomputing) {
  Pivot* root = Make("root", nullptr, {1, 0, 0});
  Node* folder = Make<Folder>("folder", root);
  Pivot* child = Make("child", folder, {0, 1, 0});
  Pivot* grandchild = Make("grandchild", child, {0, 0, 1});
  Pivot* absolute = Make("absolute", root, {5, 5, 5});
  absolute->SetPivotFlags(PIVOT_ABSOLUTE);
  // Reading the grandchild computes the whole path: (1, 0, 0) + (0, 1, 0) + (0, 0, 1) = (1, 1, 1),
  // with the folder adding nothing.
  EXPECT_TRUE(VectorNear(grandchild->GetWorldPos(), {1, 1, 1}));
  const float3 absolutePos = absolute->GetWorldPos();

  // Marking reaches through the folder down to the grandchild, yet only computes nothing; the
  // absolute child does not depend on the root, so it stays valid.
  root->SetPos({2, 0, 0});
  EXPECT_FALSE(root->IsWorldMatrixValid());
  EXPECT_FALSE(child->IsWorldMatrixValid());
  EXPECT_FALSE(grandchild->IsWorldMatrixValid());
  EXPECT_TRUE(absolute->IsWorldMatrixValid());

  // Reading recomputes lazily: the root now at x = 2 gives (2, 1, 1), and the absolute child is
  // where it was.
  EXPECT_TRUE(VectorNear(grandchild->GetWorldPos(), {2, 1, 1}));
  EXPECT_TRUE(VectorNear(absolute->GetWorldPos(), absolutePos));
}

// A scene file can nest pivots far deeper than the stack allows frames for
// each level of a recursive update.
TEST_F(PivotTransformTest, DeepChainIsUpdatedWithoutDeepRecursion) {
  const int depth = 12000;
  Node* parent = world;
  Pivot* leaf = nullptr;
  for (int i = 0; i < depth; ++i) {
    leaf = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    leaf->SetPos({1, 0, 0});
    // Each level sits at x = 1 from its parent, so the leaf ends at (depth, 0, 0); all these
    // values are integers a float holds exactly, which lets EXPECT_EQ compare them.
    leaf->AttachAsLastChild(parent);
    parent = leaf;
  }
  EXPECT_EQ(leaf->GetWorldPos(), float3(depth, 0, 0));
  // Moving the top level from (1, 0, 0) to (0, 0, 1) takes one off x and adds one to z for every
  // level below it.
  static_cast<Pivot*>(world->GetFirstChild())->SetPos({0, 0, 1});
  EXPECT_EQ(leaf->GetWorldPos(), float3(depth - 1, 0, 1));
}

TEST_F(PivotTransformTest, TransformChangeReachesADeepChainWithoutRecursion) {
  const int depth = 20000;
  // Plain pointers, not a structured binding, which clang 14's lambdas cannot capture.
  const std::pair<Pivot*, Pivot*> chain = MakeDetachedChain(depth);
  Pivot* top = chain.first;
  Pivot* leaf = chain.second;
  top->AttachTo(world);
  EXPECT_EQ(leaf->GetWorldPos(), float3(depth, 0, 0));

  // The setter runs through RunOnSmallStack, so marking all 20000 levels stale happens inside that
  // call.
  RunOnSmallStack([&] { top->SetPos({0, 0, 1}); });
  EXPECT_FALSE(leaf->IsWorldMatrixValid());
  EXPECT_EQ(leaf->GetWorldPos(), float3(depth - 1, 0, 1));
}

TEST_F(PivotTransformTest, CameraDependentChangeMarksDescendantsStale) {
  // The camera has no turn yet, so the billboard's matrix carries no rotation and the child sits
  // at (0, 0, 5) + (1, 0, 0).
  Pivot* camera = MakeCamera({0, 0, 0});
  Pivot* billboard = Make("billboard", nullptr, {0, 0, 5});
  billboard->SetMatrixMode(MATRIX_BILLBOARD);
  Pivot* child = Make("child", billboard, {1, 0, 0});
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {1, 0, 5}));

  // The same camera: recomputing the billboard changes nothing.
  billboard->GetWorldMatrix();
  EXPECT_TRUE(child->IsWorldMatrixValid());

  // Turning the camera does not by itself mark the billboard's subtree; recomputing the billboard
  // finds a new matrix, and that is what marks the child.
  camera->SetOrient(AxisAngle(kHalfPi, kY));
  billboard->GetWorldMatrix();
  EXPECT_FALSE(child->IsWorldMatrixValid());
  // With the billboard turned like the camera, the child's (1, 0, 0) goes to (0, 0, -1), and added
  // to (0, 0, 5) that gives (0, 0, 4).
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {0, 0, 4}));
}

// A camera that is itself camera dependent, or rides on a camera-dependent
// pivot, needs its own world matrix to form it. The inner query takes the
// cache as it stands instead of recursing without end.
TEST_F(PivotTransformTest, CameraThatDependsOnItselfIsReadWithoutRecursion) {
  // Every mode whose matrix needs the camera; each gets a camera in that mode and a camera riding
  // on a pivot in that mode.
  const uint32 cameraModes[] = {MATRIX_BILLBOARD,     MATRIX_SKYBOX,    MATRIX_CAMERA_SPACE,
                                MATRIX_CAMERA_LOOKAT, MATRIX_VIEWSPACE, MATRIX_CAMERA_SHEAR};
  for (uint32 mode : cameraModes) {
    SCOPED_TRACE(mode);
    Pivot* camera = MakeCamera({1, 2, 3});
    camera->SetMatrixMode(mode);
    Pivot* rig = Make("rig", nullptr, {0, 0, 5});
    rig->SetMatrixMode(mode);
    Pivot* riding = Make("riding camera", rig, {1, 0, 0});
    for (Pivot* reader : {camera, rig, riding}) {
      // When the rig is read, the camera is the pivot riding on it, so the rig's matrix needs the
      // camera's, which in turn needs the rig's.
      CurrentCamera = reader == rig ? riding : camera;
      // Only finiteness is checked: whatever the inner query returns must not spread NaN or
      // infinity.
      for (float element : reader->GetWorldMatrix()->m) EXPECT_TRUE(std::isfinite(element));
    }
    world->DeleteAllChildren();
    CurrentCamera = nullptr;
  }

  // A billboard carrying the camera faces the camera's orientation, formed
  // while the billboard's own cache still held the identity.
  Pivot* billboard = Make("billboard", nullptr, {0, 0, 5});
  billboard->SetMatrixMode(MATRIX_BILLBOARD);
  Pivot* camera = Make("camera", billboard);
  camera->SetOrient(AxisAngle(kHalfPi, kY));
  CurrentCamera = camera;
  // The expected rows are the camera's own turn about y and the translation is the billboard's (0,
  // 0, 5), since the billboard's cache still held the identity when the camera's orientation was
  // read.
  EXPECT_TRUE(MatrixNear(*billboard->GetWorldMatrix(), Rows({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 5, 1})));
}

TEST_F(PivotTransformTest, UnchangedValuesCauseNoListenerCallsOrPropagation) {
  Pivot* pivot = Make("pivot", nullptr, {1, 2, 3});
  pivot->SetOrient(AxisAngle(0.5f, kZ));
  pivot->SetScale(1.5f);
  Pivot* child = Make("child", pivot, {0, 1, 0});
  // Read back from the pivot, so setting it again repeats exactly the stored bits.
  const quaternion orient = pivot->GetOrient();

  const std::pair<const char*, std::function<void()>> unchanged[] = {
      {"pos",
       [&] {
         pivot->SetPos({1, 2, 3});
       }},
      {"orient", [&] { pivot->SetOrient(orient); }},
      {"scale", [&] { pivot->SetScale(1.5f); }},
      {"pivot flags", [&] { pivot->SetPivotFlags(0); }},
      {"matrix mode", [&] { pivot->SetMatrixMode(MATRIX_NORMAL); }},
      {"pos through the property", [&] { Pivot::PosProperty->SetFromText(pivot, "1,2,3"); }},
  };
  for (const auto& [name, action] : unchanged) {
    SCOPED_TRACE(name);
    // Each action starts with the child's cache valid, so a needless propagation would show as an
    // invalid cache.
    child->GetWorldMatrix();
    g_posCalls = g_orientCalls = 0;
    action();
    EXPECT_EQ(g_posCalls, 0);
    EXPECT_EQ(g_orientCalls, 0);
    EXPECT_TRUE(child->IsWorldMatrixValid());
  }

  // A different value is stored, propagated, and heard with old and new value.
  pivot->SetPos({4, 5, 6});
  EXPECT_EQ(g_posCalls, 1);
  EXPECT_EQ(g_lastOldPos, float3(1, 2, 3));
  EXPECT_EQ(g_lastNewPos, float3(4, 5, 6));
  EXPECT_FALSE(child->IsWorldMatrixValid());
  pivot->SetOrient(AxisAngle(0.7f, kZ));
  EXPECT_EQ(g_orientCalls, 1);
}

TEST_F(PivotTransformTest, NonPositiveScaleIsIgnored) {
  Pivot* pivot = Make("pivot");
  pivot->SetScale(1.5f);
  Pivot* child = Make("child", pivot, {1, 0, 0});
  // Zero, negative zero, a negative value and NaN are each refused, and each leaves the child's
  // cache valid.
  for (float value : {0.0f, -0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(value);
    child->GetWorldMatrix();
    pivot->SetScale(value);
    EXPECT_EQ(pivot->GetScale(), 1.5f);
    EXPECT_TRUE(child->IsWorldMatrixValid());
  }
  // Through the property's text too.
  pivot->FindProperty("scale")->SetFromText(pivot, "-1");
  EXPECT_EQ(pivot->GetScale(), 1.5f);
}

// An infinity or NaN (a script's division by zero) would turn the world
// matrices of the whole subtree into NaN; such values are refused.
TEST_F(PivotTransformTest, NonFiniteTransformValuesAreRefused) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Pivot* pivot = Make("pivot", nullptr, {1, 2, 3});
  // (0, 0.6, 0, 0.8) is already a unit quaternion (0.36 + 0.64 = 1), so storing it does not alter
  // it and the later exact comparisons hold.
  pivot->SetOrient({0, 0.6f, 0, 0.8f});
  pivot->SetScale(1.5f);
  Pivot* child = Make("child", pivot, {1, 0, 0});

  const std::pair<const char*, std::function<void()>> refused[] = {
      {"scale inf", [&] { pivot->SetScale(inf); }},
      {"pos inf", [&] { pivot->SetPos({inf, 0, 0}); }},
      {"pos nan", [&] { pivot->SetPos({0, nan, 0}); }},
      {"orient inf", [&] { pivot->SetOrient({0, 0, inf, 1}); }},
      {"orient nan", [&] { pivot->SetOrient({0, 0, 0, nan}); }},
      {"world pos nan", [&] { pivot->SetWorldPos({nan, 0, 0}); }},
      {"world matrix inf", [&] {
         Matrix4 m;
         // Rows puts the translation in row 3, so this makes the world y translation negative
         // infinity.
         m(3, 1) = -inf;
         pivot->SetWorldMatrix(m);
       }},
  };
  for (const auto& [name, action] : refused) {
    SCOPED_TRACE(name);
    child->GetWorldMatrix();
    g_posCalls = g_orientCalls = 0;
    action();
    // Exact checks: a refused value must leave every field bit for bit as it was.
    EXPECT_EQ(pivot->GetPos(), float3(1, 2, 3));
    EXPECT_EQ(pivot->GetOrient(), quaternion(0, 0.6f, 0, 0.8f));
    EXPECT_EQ(pivot->GetScale(), 1.5f);
    EXPECT_EQ(g_posCalls + g_orientCalls, 0);
    EXPECT_TRUE(child->IsWorldMatrixValid());
  }
}

TEST_F(PivotTransformTest, FlatOrientationKeepsOnlyTurnsAboutZ) {
  Pivot* pivot = Make("pivot");
  pivot->SetPivotFlags(PIVOT_25D);
  struct Case {
    quaternion given;
    quaternion expected;
  };
  // Each case zeroes x and y, then normalizes: (0.1, 0.2, 3, 4) becomes (0, 0, 3, 4) / 5 = (0, 0,
  // 0.6, 0.8), while (0.3, 0.4, 0, 0.5) becomes (0, 0, 0, 0.5) and normalizes to the identity.
  const Case cases[] = {
      // Nothing is left after x and y are zeroed: no rotation rather than NaN.
      {{1, 0, 0, 0}, {0, 0, 0, 1}},
      {{0.6f, 0.8f, 0, 0}, {0, 0, 0, 1}},
      {{0.3f, 0.4f, 0.0f, 0.5f}, {0, 0, 0, 1}},
      {{0.1f, 0.2f, 0.6f, 0.8f}, {0, 0, 0.6f, 0.8f}},
      {{0.1f, 0.2f, 3.0f, 4.0f}, {0, 0, 0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.given.x << "," << c.given.y << "," << c.given.z << "," << c.given.w);
    // Each case starts from a turn of its own, so an identity result has to come from the
    // flattening and cannot be left over from the case before.
    pivot->SetOrient({0, 0, 0.5f, 0.8660254f});
    pivot->SetOrient(c.given);
    const quaternion& q = pivot->GetOrient();
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_TRUE(SameRotation(q, c.expected));
    EXPECT_FALSE(std::isnan(pivot->GetWorldMatrix()->m[0]));
  }
  // The edit mode reported for the orientation property changes with the flat flag and goes back
  // once the flag is cleared.
  EXPECT_EQ(pivot->GetPropertyEditMode(Pivot::OrientProperty), 4);
  pivot->SetPivotFlags(0);
  EXPECT_EQ(pivot->GetPropertyEditMode(Pivot::OrientProperty), -1);
}

TEST_F(PivotTransformTest, WorldSettersUnderAScaledTurnedParent) {
  Pivot* parent = MakeTurnedParent();
  Pivot* child = Make("child", parent, {1, 2, 3});
  child->SetScale(3);

  // The world orientation is the rotation alone, whatever the parent's scale.
  EXPECT_TRUE(SameRotation(child->GetWorldOrient(), parent->GetOrient()));

  // (1, 2, 2) has length 3, so the division makes the axis a unit vector.
  const quaternion target = AxisAngle(0.8f, float3(1, 2, 2) * (1.0f / 3.0f));
  child->SetWorldOrient(target);
  EXPECT_TRUE(SameRotation(child->GetWorldOrient(), target));
  child->SetWorldPos({-4, 7, 0.5f});
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {-4, 7, 0.5f}));
  // The world scale is the product of the scales along the chain: the parent's 2 times the child's
  // 3.
  EXPECT_NEAR(child->GetWorldScale(), 6.0f, 1e-4f);
  // Axis rows and direction helpers agree with the matrix.
  float3 localDir = child->WorldDirToLocal(child->GetWorldAxis(1));
  // The world axis carries the world scale 6, and the expected length 36 is that 6 taken twice;
  // the looser 1e-3 tolerance allows for the larger values.
  EXPECT_TRUE(VectorNear(localDir, {0, 36, 0}, 1e-3f));
  EXPECT_TRUE(VectorNear(child->WorldToLocal(child->LocalToWorld({1, -2, 5})), {1, -2, 5}));
}

TEST_F(PivotTransformTest, SkyboxWorldPositionFollowsTheCamera) {
  Pivot* camera = MakeCamera({10, 20, 30});
  Pivot* sky = Make("sky");
  sky->SetMatrixMode(MATRIX_SKYBOX);
  // The camera is at (10, 20, 30), so the world position (11, 22, 33) is stored as pos (1, 2, 3)
  // relative to it.
  sky->SetWorldPos({11, 22, 33});
  EXPECT_EQ(sky->GetPos(), float3(1, 2, 3));
  camera->SetPos({0, 0, 0});
  // With the camera moved to the origin, the sky follows and its world position becomes its pos.
  EXPECT_TRUE(VectorNear(sky->GetWorldPos(), {1, 2, 3}));
}

TEST_F(PivotTransformTest, AbsoluteFlagSwitchKeepsThePlace) {
  Pivot* parent = MakeTurnedParent();
  Pivot* child = Make("child", parent, {1, 2, 3});
  child->SetOrient(AxisAngle(0.3f, kX));
  Pivot* grandchild = Make("grandchild", child, {0, 1, 0});
  const float3 pos = child->GetWorldPos();
  const quaternion orient = child->GetWorldOrient();
  // The grandchild's cache is made valid first, so the later position check relies on the flag
  // switch having marked it.
  grandchild->GetWorldMatrix();

  child->SetPivotFlags(PIVOT_ABSOLUTE);
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), pos));
  EXPECT_TRUE(SameRotation(child->GetWorldOrient(), orient));
  // The parent's scale no longer applies, so the subtree had to be told.
  EXPECT_NEAR(child->GetWorldScale(), 1.0f, 1e-5f);
  // The grandchild's local (0, 1, 0) lies along the child's world y axis, which now has unit
  // length.
  EXPECT_TRUE(VectorNear(grandchild->GetWorldPos(), pos + child->GetWorldAxis(1)));
  parent->SetPos({50, 0, 0});
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), pos));

  child->SetPivotFlags(0);
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), pos));
  EXPECT_TRUE(SameRotation(child->GetWorldOrient(), orient));
  // Relative again: the parent's move carries the child along.
  parent->SetPos({60, 0, 0});
  // The parent moved from 50 to 60 on x, so the child moves by (10, 0, 0).
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), pos + float3(10, 0, 0)));
}

TEST_F(PivotTransformTest, MatrixModeSwitchKeepsTheWorldPosition) {
  MakeCamera({10, 20, 30});
  Pivot* parent = MakeTurnedParent();
  Pivot* pivot = Make("pivot", parent, {1, 2, 3});
  Pivot* child = Make("child", pivot, {0, 1, 0});
  const float3 world = pivot->GetWorldPos();

  // A switch to skybox and back adjusts pos so that the world position stays the same.
  pivot->SetMatrixMode(MATRIX_SKYBOX);
  EXPECT_TRUE(VectorNear(pivot->GetWorldPos(), world));
  pivot->SetMatrixMode(MATRIX_NORMAL);
  EXPECT_TRUE(VectorNear(pivot->GetWorldPos(), world));

  // Other modes keep pos as it is, and the subtree learns of the new matrix.
  const float3 pos = pivot->GetPos();
  child->GetWorldMatrix();
  // Kavel keeps pos as it is, and the child is marked stale instead.
  pivot->SetMatrixMode(MATRIX_KAVEL);
  EXPECT_EQ(pivot->GetPos(), pos);
  EXPECT_FALSE(child->IsWorldMatrixValid());
  // The expected (0, 1, 0) is the child's local position, with nothing added by the kavel pivot.
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {0, 1, 0}));

  // A scene file only stores the mode; an unknown mode is refused.
  ScenePhase = SCENEPHASE_LOADING;
  pivot->SetMatrixMode(MATRIX_SKYBOX);
  ScenePhase = SCENEPHASE_NONE;
  EXPECT_EQ(pivot->GetPos(), pos);
  // MATRIX_MODE_COUNT is one past the last mode, so it is refused and skybox stays.
  pivot->SetMatrixMode(MATRIX_MODE_COUNT);
  EXPECT_EQ(pivot->GetMatrixMode(), MATRIX_SKYBOX);
}

TEST_F(PivotTransformTest, SetWorldMatrixDerivesTheLocalFieldsSilently) {
  Pivot* parent = MakeTurnedParent();
  Pivot* model = Make("model", nullptr, {3, -1, 4});
  model->SetOrient(AxisAngle(1.1f, kX));
  model->SetScale(2.5f);
  const Matrix4 target = *model->GetWorldMatrix();
  Pivot* pivot = Make("pivot", parent);
  g_posCalls = g_orientCalls = 0;

  pivot->SetWorldMatrix(target);
  EXPECT_TRUE(MatrixNear(*pivot->GetWorldMatrix(), target));
  // The model's world scale 2.5 under the parent's scale 2 gives the local scale 2.5 / 2 = 1.25.
  EXPECT_NEAR(pivot->GetScale(), 1.25f, 1e-5f);
  // The fields are derived without running either change callback.
  EXPECT_EQ(g_posCalls + g_orientCalls, 0);

  // Modes whose matrix does not come from the fields are left alone.
  pivot->SetMatrixMode(MATRIX_KAVEL);
  const float3 pos = pivot->GetPos();
  // In kavel mode the world matrix passed in is ignored and pos stays as it was.
  pivot->SetWorldMatrix(*parent->GetWorldMatrix());
  EXPECT_EQ(pivot->GetPos(), pos);
}

TEST_F(PivotTransformTest, DirectionToQuaternionTurnsZOntoTheDirection) {
  // Covers every axis, including -z, which is the half-turn case, along with vectors that are not
  // unit length and near-axis vectors with tiny other components.
  const float3 directions[] = {{0, 0, 1},  {0, 0, -1},           {1, 0, 0}, {-1, 0, 0},     {0, 1, 0},     {0, -1, 0},
                               {1, 2, -3}, {-0.2f, 0.1f, 0.05f}, {0, 3, 0}, {1e-20f, 1, 0}, {0, 7, 1e-30f}};
  for (const float3& d : directions) {
    SCOPED_TRACE(testing::Message() << d.x << "," << d.y << "," << d.z);
    quaternion q = DirectionToQuaternion(d);
    EXPECT_TRUE(VectorNear(q.Rotate(kZ), d.GetNormalized()));
  }
  // A zero vector has no direction, so the identity comes back.
  EXPECT_EQ(DirectionToQuaternion({0, 0, 0}), quaternion());
}

TEST_F(PivotTransformTest, LocalAndWorldRotationHelpers) {
  Pivot* pivot = Make("pivot");
  // Turned so that its own z axis points along world x.
  const quaternion turned = AxisAngle(kHalfPi, kY);

  pivot->SetOrient(turned);
  // A turn about its own z axis leaves that axis pointing along world x.
  pivot->RotateAroundLocalZ(0.7f);
  EXPECT_TRUE(VectorNear(pivot->GetWorldZAxis(), kX));

  pivot->SetOrient(turned);
  // A quarter turn about world z takes x to y.
  pivot->RotateAroundWorldZ(kHalfPi);
  EXPECT_TRUE(VectorNear(pivot->GetWorldZAxis(), kY));

  pivot->SetOrient(turned);
  pivot->RotateAroundLocalX(kHalfPi);
  pivot->RotateAroundWorldY(-kHalfPi);
  // Turns of zero must leave the result of the two quarter turns unchanged.
  pivot->RotateAroundLocalY(0.0f);
  pivot->RotateAroundWorldX(0.0f);
  EXPECT_TRUE(VectorNear(pivot->GetWorldZAxis(), {0, -1, 0}));

  pivot->SetOrient(turned);
  pivot->SetPos({1, 1, 1});
  // Its own z is world x, so moving 2 along local z gives (1, 1, 1) + (2, 0, 0) = (3, 1, 1).
  pivot->MoveLocal({0, 0, 2});
  EXPECT_TRUE(VectorNear(pivot->GetPos(), {3, 1, 1}));

  // (orient q conj(orient)) orient comes to orient q: q turns about world axes
  // after orient.
  pivot->RotateLocal(AxisAngle(kHalfPi, kZ));
  EXPECT_TRUE(VectorNear(pivot->GetWorldZAxis(), kY));
  EXPECT_TRUE(VectorNear(pivot->GetWorldAxis(1), {-1, 0, 0}));
}

TEST_F(PivotTransformTest, SetAxisTurnsThatWorldAxisOntoTheVector) {
  Pivot* parent = MakeTurnedParent();
  Pivot* pivot = Make("pivot", parent);
  const float3 vectors[] = {
      kX, kY, {0, -1, 0}, float3(1, 1, 1).GetNormalized(), float3(0.3f, 0.95f, 0).GetNormalized()};
  // Under the scale-2 parent each world axis has length 2, hence the 0.5 factor before comparing
  // with the unit vector.
  for (int axis = 0; axis < 3; ++axis) {
    for (const float3& v : vectors) {
      SCOPED_TRACE(testing::Message() << "axis " << axis << ": " << v.x << "," << v.y << "," << v.z);
      pivot->SetAxis(axis, v);
      EXPECT_TRUE(VectorNear(pivot->GetWorldAxis(axis) * 0.5f, v));
    }
  }
  const quaternion before = pivot->GetOrient();
  // Axis 3 is out of range and changes nothing, and axis -1 reads as a zero vector.
  pivot->SetAxis(3, kX);
  EXPECT_EQ(pivot->GetOrient(), before);
  EXPECT_EQ(pivot->GetWorldAxis(-1), float3());
  // A zero vector names no direction (it would give an arbitrary half turn).
  pivot->SetAxis(1, {0, 0, 0});
  EXPECT_EQ(pivot->GetOrient(), before);
}

TEST_F(PivotTransformTest, ReattachedPivotFollowsItsNewParent) {
  Pivot* oldParent = Make("old parent", nullptr, {1, 0, 0});
  Pivot* newParent = MakeTurnedParent();
  Pivot* pivot = Make("pivot", oldParent, {0, 0, 1});
  Pivot* child = Make("child", pivot, {0, 1, 0});
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {1, 1, 1}));

  pivot->AttachTo(newParent);
  // Under (10, 0, 0) turned 90 degrees about y with scale 2: local (0, 1, 1)
  // goes to (10, 0, 0) + (0, 2, 0) + (2, 0, 0).
  EXPECT_FALSE(child->IsWorldMatrixValid());
  EXPECT_TRUE(VectorNear(child->GetWorldPos(), {12, 2, 0}));
}

TEST_F(PivotTransformTest, AlignPivotToPivotCarriesAOntoB) {
  Pivot* mover = Make("mover", nullptr, {1, 0, 0});
  Pivot* a = Make("a", mover, {0, 2, 0});
  a->SetOrient(AxisAngle(0.4f, kX));
  Pivot* b = Make("b", MakeTurnedParent(), {3, 3, 3});
  b->SetOrient(AxisAngle(-1.0f, kZ));

  // The mover is moved and turned until its descendant a matches b's world position and
  // orientation.
  mover->AlignPivotToPivot(a, b);
  EXPECT_TRUE(VectorNear(a->GetWorldPos(), b->GetWorldPos()));
  EXPECT_TRUE(SameRotation(a->GetWorldOrient(), b->GetWorldOrient()));

  const float3 pos = mover->GetPos();
  // With either pivot null the mover keeps its pos.
  mover->AlignPivotToPivot(nullptr, b);
  mover->AlignPivotToPivot(a, nullptr);
  EXPECT_EQ(mover->GetPos(), pos);
}

TEST_F(PivotTransformTest, CenterKeepsDescendantsInPlace) {
  Pivot* pivot = MakeTurnedParent();
  Pivot* left = Make("left", pivot, {1, 0, 0});
  Node* folder = Make<Folder>("folder", pivot);
  Pivot* right = Make("right", folder, {-1, 4, 2});
  Pivot* below = Make("below", right, {0, -6, 0});
  // Made absolute before it is attached, so that its pos is its world position.
  auto* absolute = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
  absolute->SetPivotFlags(PIVOT_ABSOLUTE);
  absolute->SetPos({10, -8, -1});
  absolute->AttachTo(pivot);
  Pivot* all[] = {left, right, below, absolute};
  float3 before[4];
  for (int i = 0; i < 4; ++i) before[i] = all[i]->GetWorldPos();

  pivot->Center();
  // World positions: left (10, 0, -2), right (14, 8, 2), below (14, -4, 2),
  // absolute (10, -8, -1); the box centre is (12, 0, 0).
  EXPECT_TRUE(VectorNear(pivot->GetWorldPos(), {12, 0, 0}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(VectorNear(all[i]->GetWorldPos(), before[i])) << all[i]->GetName();
  // One undo label event carries the pivot's id and the text "Center".
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_EQ(log->events[0].event, "addundolabel");
  EXPECT_EQ(log->events[0].words[0], pivot->GetId());
  EXPECT_STREQ(WordToPointer<const char>(log->events[0].words[1]), "Center");

  // Centred already, or nothing to centre on: no move and no event.
  Pivot* centred = Make("centred");
  Make("minus", centred, {-1, 0, 0});
  Make("plus", centred, {1, 0, 0});
  // Children at -1 and +1 already centre on the pivot, so nothing moves and no event is sent.
  centred->Center();
  Pivot* lonely = Make("lonely", nullptr, {1, 2, 3});
  Make<Folder>("empty", lonely);
  // A folder with no pivots below it gives nothing to centre on.
  lonely->Center();
  EXPECT_EQ(lonely->GetPos(), float3(1, 2, 3));
  EXPECT_EQ(log->events.size(), 1u);
}

TEST_F(PivotTransformTest, FlatCenterPutsZOnTheGroundOrTheLowest) {
  struct Case {
    const char* name;
    float z1, z2;
    float expectedZ;
  };
  // x and y take the box centre (0 to 4 gives 2, 0 to 2 gives 1); z goes to the ground when a
  // child sits at 0.005, and otherwise to the lowest child, at 2.
  const Case cases[] = {
      {"one on the ground", 0.005f, 8.0f, 0.0f},
      {"all above", 2.0f, 8.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pivot* pivot = Make("flat");
    pivot->SetPivotFlags(PIVOT_25D);
    Make("one", pivot, {0, 0, c.z1});
    Make("two", pivot, {4, 2, c.z2});
    pivot->Center();
    EXPECT_TRUE(VectorNear(pivot->GetWorldPos(), {2, 1, c.expectedZ}));
    // Destroying the pivot removes its children too, so the next case starts empty.
    pivot->Destroy();
  }
}

TEST_F(PivotTransformTest, ScriptInterfaceAndProperties) {
  Pivot* mover = Make("mover");
  Pivot* a = Make("a", mover, {1, 0, 0});
  Pivot* b = Make("b", nullptr, {5, 5, 5});

  // Word 0 is left zero; the ids of a and b follow it as the two arguments.
  Word block[8] = {0, a->GetId(), b->GetId()};
  mover->FindMethod("AlignPivotToPivot")->Call(mover, block);
  EXPECT_TRUE(VectorNear(a->GetWorldPos(), {5, 5, 5}));

  Word result[4] = {};
  // The world position comes back encoded in the result words, and WordCodec reads it out.
  a->FindMethod("GetWorldPos")->Call(a, result);
  EXPECT_TRUE(VectorNear(WordCodec<float3>::Read(result), {5, 5, 5}));

  Property* mode = mover->FindProperty("matrixmode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->GetType(), PT_ENUM);
  // As this check shows, the enum text "6" selects MATRIX_KAVEL.
  mode->SetFromText(mover, "6");
  EXPECT_EQ(mover->GetMatrixMode(), MATRIX_KAVEL);
  // (0, 1.2, 0, 1.6) has length 2 and is stored normalized as (0, 0.6, 0, 0.8).
  Pivot::OrientProperty->SetFromText(mover, "0,1.2,0,1.6");
  EXPECT_TRUE(SameRotation(mover->GetOrient(), {0, 0.6f, 0, 0.8f}));
  // b's orientation was never set, so it is still at the default.
  EXPECT_TRUE(Pivot::OrientProperty->IsAtDefault(b));

  int32 value = 0;
  EXPECT_TRUE(LookupScriptConstant("MATRIX_CAMERA_SHEAR", value));
  // The script constants must keep these values.
  EXPECT_EQ(value, 8);
  EXPECT_TRUE(LookupScriptConstant("PIVOT_25D", value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(mover->HasFlag(NODE_IS_PIVOT));
  EXPECT_EQ(mover->GetTreeIcon(), 1);
}

}  // namespace

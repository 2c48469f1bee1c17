#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "render/PathController.h"
#include "scene/PathPivot.h"
#include "scene/RayQuery.h"
#include "scene/SceneFile.h"
#include "scene/SceneGlobals.h"
#include "scene/SignalFixture.h"

namespace {

constexpr float kStep = 0.25f;

class PathControllerTest : public SignalTest {
 protected:
  void SetUp() override {
    SignalTest::SetUp();
    RegisterPathControllerClass();
  }
  // A controller in the world whose children are path pivots at points (the
  // controller stands at the origin, so local and world places agree), and a
  // target pivot it moves.
  PathController* MakePath(std::initializer_list<float3> points, uint32 flags, float speed) {
    controller = Make<PathController>("controller");
    for (const float3& point : points) {
      std::string name = "p" + std::to_string(pivots.size());
      pivots.push_back(Make<PathPivot>(name.c_str(), controller, point));
    }
    controller->SetPathFlags(flags);
    controller->SetSpeed(speed);
    target = Make("target");
    controller->SetTargetId(target->GetId());
    return controller;
  }
  // Updates the controller in steps of kStep until seconds have passed, or
  // until a test's handler has destroyed it and cleared controller.
  void Run(float seconds) {
    for (float t = 0.0f; t < seconds && controller; t += kStep) controller->Update(kStep, UPDATE_GAME);
  }
  int CurrentPivotIndex() const {
    for (size_t i = 0; i < pivots.size(); ++i)
      if (controller->GetCurrentPivot() == pivots[i]) return int(i);
    return -1;
  }

  PathController* controller = nullptr;
  std::vector<PathPivot*> pivots;
  Pivot* target = nullptr;
};

struct PathCase {
  PathCase(const char* name, std::vector<float3> points, uint32 flags, float speed, float seconds, float3 position,
           int pivot, float progress, int direction = 1, int startPivot = -1, std::vector<float> pathSpeeds = {},
           bool plainFirstPivot = false)
      : name(name), points(std::move(points)), flags(flags), speed(speed), seconds(seconds), position(position),
        pivot(pivot), progress(progress), direction(direction), startPivot(startPivot),
        pathSpeeds(std::move(pathSpeeds)), plainFirstPivot(plainFirstPivot) {}

  const char* name;
  std::vector<float3> points;
  uint32 flags;  // PATH_ACTIVE is added
  float speed;
  float seconds;
  float3 position;  // of the controller and the target
  int pivot;        // index of the current path pivot
  float progress;
  int direction;
  int startPivot;                 // "pathpivot" set by hand
  std::vector<float> pathSpeeds;  // per pivot; 1 when not given
  bool plainFirstPivot;           // the first point is a plain Pivot, not a PathPivot
};

TEST_F(PathControllerTest, PlacesAlongThePathTable) {
  const float3 a(0, 0, 0), b(4, 0, 0), c(8, 0, 0);
  const std::vector<float3> square = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {0, 0, 4}};
  const PathCase cases[] = {
      {"straight, speed 2, 4 apart: midpoint at 1 s", {a, b}, 0, 2.0f, 1.0f, {2, 0, 0}, 0, 0.5f},
      {"straight, speed 2, 4 apart: the section takes 2 s", {a, b}, 0, 2.0f, 2.0f, {4, 0, 0}, 0, 1.0f},
      {"section_speed 0.5: a unit section takes 2 s", {a, {1, 0, 0}, {11, 0, 0}}, PATH_SECTION_SPEED, 0.5f, 1.0f,
       {0.5f, 0, 0}, 0, 0.5f},
      {"section_speed 0.5: a ten-unit section takes 2 s too", {a, {1, 0, 0}, {11, 0, 0}}, PATH_SECTION_SPEED, 0.5f,
       3.0f, {6, 0, 0}, 1, 0.5f},
      {"loop jumps back to the first pivot", {a, b, c}, PATH_LOOP, 4.0f, 2.5f, {2, 0, 0}, 0, 0.5f},
      {"pingpong turns at the end", {a, b, c}, PATH_LOOP | PATH_PINGPONG, 4.0f, 2.5f, {6, 0, 0}, 2, 0.5f, -1},
      {"pingpong turns at the start again", {a, b, c}, PATH_LOOP | PATH_PINGPONG, 4.0f, 4.5f, {2, 0, 0}, 0, 0.5f, 1},
      {"connect_ends with loop runs the closing section", square, PATH_LOOP | PATH_CONNECT_ENDS, 4.0f, 3.5f,
       {0, 0, 2}, 3, 0.5f},
      {"connect_ends with loop goes round without a jump", square, PATH_LOOP | PATH_CONNECT_ENDS, 4.0f, 4.5f,
       {2, 0, 0}, 0, 0.5f},
      {"connect_ends without loop ends after the closing section", square, PATH_CONNECT_ENDS, 4.0f, 5.0f, {0, 0, 0},
       0, 0.0f},
      {"spline midpoint from the tangents of the neighbours", {a, {2, 0, 0}, {4, 2, 0}, {4, 6, 0}},
       PATH_SPLINE | PATH_SECTION_SPEED, 1.0f, 0.5f, {3.125f, 0.75f, 0}, 1, 0.5f, 1, 1},
      {"a spline of two pivots is the straight line", {a, b}, PATH_SPLINE, 2.0f, 1.0f, {2, 0, 0}, 0, 0.5f},
      {"reverse starts at the last pivot and runs backward", {a, b, c}, PATH_REVERSE, 4.0f, 1.5f, {2, 0, 0}, 1, 0.5f,
       -1},
      {"reverse with loop jumps back to the last pivot", {a, b, c}, PATH_REVERSE | PATH_LOOP, 4.0f, 2.5f,
       {6, 0, 0}, 2, 0.5f, -1},
      {"pathspeed scales the rate", {a, b}, 0, 2.0f, 0.5f, {2, 0, 0}, 0, 0.5f, 1, -1, {2.0f, 2.0f}},
      {"a plain Pivot as current pivot has relative speed 1", {a, b}, 0, 2.0f, 1.0f, {2, 0, 0}, 0, 0.5f, 1, 0, {},
       true},
  };
  for (const PathCase& row : cases) {
    SCOPED_TRACE(row.name);
    pivots.clear();
    controller = Make<PathController>("controller");
    for (size_t i = 0; i < row.points.size(); ++i) {
      if (i == 0 && row.plainFirstPivot) {
        pivots.push_back(reinterpret_cast<PathPivot*>(Make("plain", controller, row.points[i])));
        continue;
      }
      PathPivot* pivot = Make<PathPivot>("p", controller, row.points[i]);
      if (i < row.pathSpeeds.size()) pivot->SetPathSpeed(row.pathSpeeds[i]);
      pivots.push_back(pivot);
    }
    controller->SetPathFlags(row.flags | PATH_ACTIVE);
    controller->SetSpeed(row.speed);
    if (row.startPivot >= 0) controller->SetPathPivotId(pivots[row.startPivot]->GetId());
    target = Make("target");
    controller->SetTargetId(target->GetId());

    Run(row.seconds);
    EXPECT_TRUE(VectorNear(controller->GetCurrentPosition(), row.position));
    EXPECT_TRUE(VectorNear(target->GetWorldPos(), row.position));
    EXPECT_EQ(CurrentPivotIndex(), row.pivot);
    EXPECT_NEAR(controller->GetProgress(), row.progress, 1e-5f);
    EXPECT_EQ(controller->GetDirection(), row.direction);
    controller->Destroy();
    target->Destroy();
  }
}

TEST_F(PathControllerTest, TheOrientationBlendsThePivotsOrFollowsTheDirection) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, PATH_ACTIVE, 2.0f);
  pivots[1]->SetOrient(AxisAngle(float(M_PI / 2), {0, 1, 0}));
  Run(1.0f);
  EXPECT_TRUE(SameRotation(target->GetWorldOrient(), AxisAngle(float(M_PI / 4), {0, 1, 0})));

  controller->SetPathFlags(PATH_ACTIVE | PATH_ORIENT_FROM_DIR);
  Run(0.5f);
  EXPECT_TRUE(SameRotation(controller->GetCurrentOrientation(), DirectionToQuaternion({1, 0, 0})));
  EXPECT_TRUE(SameRotation(target->GetWorldOrient(), DirectionToQuaternion({1, 0, 0})));
  EXPECT_TRUE(VectorNear(target->GetWorldZAxis(), {1, 0, 0}));
}

TEST_F(PathControllerTest, APathPivotsWitnessIsSignalledAtEachArrival) {
  MakePath({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, PATH_ACTIVE | PATH_LOOP, 4.0f);
  for (int i = 0; i < 3; ++i) {
    std::string name = "at" + std::to_string(i);
    pivots[i]->SetOutputTarget(0, ObjectRef::FromId(MakeListener(name.c_str())->GetId()));
  }
  EXPECT_STREQ(pivots[0]->GetOutputName(0), "reached");
  Run(4.5f);  // arrivals at 1, 2, (jump back at 2.25), 3.25, 4.25 s
  EXPECT_EQ(Hearers(), "at1 at2 at1 at2");
  for (const Heard& heard : HeardLog()) {
    EXPECT_EQ(heard.caller, controller->GetId());
    EXPECT_EQ(heard.value, 1.0f);
    EXPECT_EQ(heard.activator, 0u);
  }
}

TEST_F(PathControllerTest, TheEndOfAPathWithoutLoopStopsAndSendsPathdoneOnce) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, PATH_ACTIVE, 4.0f);
  SignalListener* told = MakeListener("told");
  controller->SetWitnessId(told->GetId());
  Run(3.0f);
  ASSERT_EQ(HeardLog().size(), 1u);
  EXPECT_EQ(HeardLog()[0].what, "pathdone");
  EXPECT_EQ(HeardLog()[0].caller, controller->GetId());  // the argument
  EXPECT_FALSE(controller->HasPathFlag(PATH_ACTIVE));
  EXPECT_TRUE(VectorNear(target->GetWorldPos(), {4, 0, 0}));
}

TEST_F(PathControllerTest, LookAtOnlyTurnsTheTargetTowardThePathAndNeverMovesIt) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, PATH_ACTIVE | PATH_LOOKAT_ONLY, 2.0f);
  target->SetPos({2, 5, 0});
  for (int i = 0; i < 6; ++i) {
    Run(kStep);
    float3 toward = controller->GetCurrentPosition() - float3(2, 5, 0);
    EXPECT_EQ(target->GetPos(), float3(2, 5, 0));
    EXPECT_TRUE(VectorNear(target->GetWorldZAxis(), toward.GetNormalized())) << i;
  }
}

TEST_F(PathControllerTest, InputsStartStopAndReset) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, 0, 2.0f);
  const char* names[] = {"start", "stop", "reset"};
  for (int pin = 0; pin < 3; ++pin) EXPECT_STREQ(controller->GetInputName(pin), names[pin]);
  EXPECT_EQ(controller->GetNumInputs(), 3);
  SignalListener* sender = MakeListener("sender");
  Run(1.0f);
  EXPECT_EQ(controller->GetProgress(), 0.0f);  // not active: nothing
  Send(sender, controller, 0);
  Run(1.0f);
  EXPECT_EQ(controller->GetProgress(), 0.5f);
  Send(sender, controller, 1);
  Run(1.0f);
  EXPECT_EQ(controller->GetProgress(), 0.5f);
  Send(sender, controller, 2);
  EXPECT_EQ(controller->GetProgress(), 0.0f);
  EXPECT_EQ(controller->GetDirection(), 1);
}

TEST_F(PathControllerTest, ReverseSetFromTextTurnsTheStartDirection) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, 0, 2.0f);
  Property* flags = controller->FindProperty("pathflags");
  flags->SetFromText(controller, std::to_string(PATH_ACTIVE | PATH_REVERSE).c_str());
  EXPECT_EQ(controller->GetDirection(), -1);
  controller->Reset();
  EXPECT_EQ(controller->GetDirection(), -1);
  flags->SetFromText(controller, std::to_string(PATH_ACTIVE).c_str());
  EXPECT_EQ(controller->GetDirection(), 1);
}

TEST_F(PathControllerTest, ATargetOrPivotReplacedBetweenUpdatesIsFollowed) {
  MakePath({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, PATH_ACTIVE | PATH_LOOP, 4.0f);
  Run(0.5f);
  target->Destroy();
  Run(0.25f);  // no target: moves nothing
  EXPECT_EQ(controller->GetTargetId(), 0u);
  // A new node may well take the dead one's memory: it is still only moved
  // once the controller is told about it, and then as itself.
  Node* stranger = Make<Folder>("stranger");
  Run(0.25f);
  Pivot* replacement = Make("replacement");
  controller->SetTargetId(replacement->GetId());
  Run(0.25f);
  EXPECT_TRUE(VectorNear(replacement->GetWorldPos(), {5, 0, 0}));
  stranger->Destroy();

  // The current pivot dies: the path starts again at its first pivot.
  ASSERT_EQ(CurrentPivotIndex(), 1);
  pivots[1]->Destroy();
  EXPECT_EQ(controller->GetCurrentPivot(), nullptr);
  Run(0.25f);
  EXPECT_EQ(controller->GetCurrentPivot(), pivots[0]);
  EXPECT_TRUE(replacement->GetWorldPos().x > 0.0f);
}

// A controller keeps what it computed of its section between updates; every
// change of the path must reach it. The oracle is a second, identical path
// whose controller first updates after the change, so it has nothing kept.
TEST_F(PathControllerTest, AChangeOfThePathBetweenUpdatesIsFollowed) {
  struct Path {
    PathController* controller = nullptr;
    std::vector<PathPivot*> pivots;
  };
  using Change = std::function<void(Path&)>;
  // pivots[1] is current, pivots[2] next, pivots[0] before and pivots[3] after.
  const std::pair<const char*, Change> changes[] = {
      {"the next pivot moves", [](Path& p) { p.pivots[2]->SetPos({8, 3, 0}); }},
      {"the pivot after the next moves", [](Path& p) { p.pivots[3]->SetPos({12, 5, 0}); }},
      {"the pivot before the current moves", [](Path& p) { p.pivots[0]->SetPos({0, -4, 0}); }},
      {"the current pivot turns", [](Path& p) { p.pivots[1]->SetOrient(AxisAngle(1.0f, {0, 1, 0})); }},
      {"the next pivot's pathspeed changes", [](Path& p) { p.pivots[2]->SetPathSpeed(3.0f); }},
      {"the controller holding the path moves", [](Path& p) { p.controller->SetPos({0, 2, 1}); }},
      {"the controller holding the path turns",
       [](Path& p) { p.controller->SetOrient(AxisAngle(0.5f, {0, 0, 1})); }},
      {"a pivot is inserted after the current",
       [this](Path& p) { Make<PathPivot>("new", nullptr, {6, 6, 0})->InsertAfter(p.controller, p.pivots[1]); }},
      {"the next pivot moves behind the one after it", [](Path& p) { p.pivots[2]->SetPrevSibling(p.pivots[3]); }},
      {"the next pivot is destroyed", [](Path& p) { p.pivots[2]->Destroy(); }},
      {"the pivot after the next is destroyed", [](Path& p) { p.pivots[3]->Destroy(); }},
      {"spline is switched off", [](Path& p) { p.controller->SetPathFlags(p.controller->GetPathFlags() & ~PATH_SPLINE); }},
      {"reverse turns the direction", [](Path& p) { p.controller->SetPathFlags(p.controller->GetPathFlags() | PATH_REVERSE); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    Path made[2];
    for (Path& path : made) {
      path.controller = Make<PathController>("controller");
      for (const float3& point : {float3(0, 0, 0), float3(4, 0, 0), float3(8, 2, 0), float3(12, 0, 0)})
        path.pivots.push_back(Make<PathPivot>("p", path.controller, point));
      path.pivots[3]->SetOrient(AxisAngle(2.0f, {0, 1, 0}));
      path.controller->SetSpeed(2.0f);
      path.controller->SetPathPivotId(path.pivots[1]->GetId());
    }
    Path& kept = made[0];
    Path& fresh = made[1];
    kept.controller->SetPathFlags(PATH_ACTIVE | PATH_SPLINE);
    fresh.controller->SetPathFlags(PATH_SPLINE);
    for (int i = 0; i < 2; ++i) kept.controller->Update(kStep, UPDATE_GAME);
    ASSERT_EQ(kept.controller->GetCurrentPivot(), kept.pivots[1]);

    change(kept);
    change(fresh);
    fresh.controller->SetPathFlags(kept.controller->GetPathFlags());
    fresh.controller->SetProgress(kept.controller->GetProgress());
    for (int i = 0; i < 8; ++i) {
      kept.controller->Update(kStep, UPDATE_GAME);
      fresh.controller->Update(kStep, UPDATE_GAME);
      EXPECT_EQ(kept.controller->GetCurrentPosition(), fresh.controller->GetCurrentPosition()) << i;
      EXPECT_EQ(kept.controller->GetCurrentOrientation(), fresh.controller->GetCurrentOrientation()) << i;
    }
    for (Path& path : made) path.controller->Destroy();
  }
}

TEST_F(PathControllerTest, ACopiedSceneResumesMidPath) {
  Folder* scene = Make<Folder>("scene");
  controller = Make<PathController>("controller", scene);
  for (float x : {0.0f, 4.0f, 8.0f}) pivots.push_back(Make<PathPivot>("p", controller, {x, 0, 0}));
  target = Make("target", scene);
  controller->SetTargetId(target->GetId());
  controller->SetPathFlags(PATH_ACTIVE);
  controller->SetSpeed(4.0f);
  Run(1.5f);
  ASSERT_EQ(CurrentPivotIndex(), 1);

  Node* copy = CloneSubTree(scene, false, false, false);
  ASSERT_NE(copy, nullptr);
  copy->AttachAsLastChild(world);
  auto* copied = static_cast<PathController*>(copy->FindByName("controller"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetProgress(), 0.5f);
  Pivot* copiedTarget = static_cast<Pivot*>(copy->FindByName("target"));
  ASSERT_EQ(copiedTarget->GetId(), copied->GetTargetId());
  Pivot* current = copied->GetCurrentPivot();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetParent(), copied);  // the copy's own pivot
  EXPECT_EQ(current->GetPos(), float3(4, 0, 0));

  copied->Update(0.25f, UPDATE_GAME);
  EXPECT_TRUE(VectorNear(copiedTarget->GetWorldPos(), {7, 0, 0}));
}

TEST_F(PathControllerTest, BadSpeedsAndProgressNeverKeepAnUpdateRunning) {
  const struct {
    const char* name;
    float speed;
    float pathSpeed;
    float progress;
  } cases[] = {
      {"speed 0", 0.0f, 1.0f, 0.0f},
      {"speed 0 past the end", 0.0f, 1.0f, 5.0f},
      {"negative speed", -3.0f, 1.0f, 0.0f},
      {"negative speed past the end", -3.0f, 1.0f, 1.5f},
      {"huge speed", 1e30f, 1.0f, 0.0f},
      {"largest speed", 3.4e38f, 1.0f, 0.0f},
      {"lowest speed", -3.4e38f, 1.0f, 0.0f},
      {"infinite speed", INFINITY, 1.0f, 0.0f},
      {"NaN speed", NAN, 1.0f, 0.0f},
      {"pathspeed 0", 1.0f, 0.0f, 0.0f},
      {"negative pathspeed", 1.0f, -1.0f, 0.0f},
      {"huge pathspeed", 1.0f, 1e30f, 0.0f},
      {"infinite pathspeed", 1.0f, INFINITY, 0.0f},
      {"NaN pathspeed", 1.0f, NAN, 0.0f},
      {"NaN progress", 1.0f, 1.0f, NAN},
      {"infinite progress", 1.0f, 1.0f, INFINITY},
      {"negative infinite progress", 1.0f, 1.0f, -INFINITY},
      {"progress far past the end", 1.0f, 1.0f, 1e30f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    pivots.clear();
    MakePath({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, PATH_ACTIVE | PATH_LOOP | PATH_CONNECT_ENDS | PATH_SPLINE, row.speed);
    for (PathPivot* pivot : pivots) pivot->SetPathSpeed(row.pathSpeed);
    controller->SetProgress(row.progress);
    LogRecorder log;
    for (int i = 0; i < 3; ++i) controller->Update(0.1f, UPDATE_GAME);
    EXPECT_LE(log.Lines().size(), 1u);
    const float3 place = controller->GetCurrentPosition();
    EXPECT_TRUE(std::isfinite(place.x) && std::isfinite(place.y) && std::isfinite(place.z));
    EXPECT_TRUE(std::isfinite(controller->GetProgress()));
    controller->Destroy();
    target->Destroy();
  }
}

TEST_F(PathControllerTest, ACallOutThatDestroysPartsOfThePathStopsTheUpdate) {
  const char* victims[] = {"controller", "reached pivot", "target", "whole path", "listener itself"};
  for (const char* victim : victims) {
    SCOPED_TRACE(victim);
    pivots.clear();
    HeardLog().clear();
    Folder* holder = Make<Folder>("holder");
    controller = Make<PathController>("controller", holder);
    for (float x : {0.0f, 4.0f, 8.0f}) pivots.push_back(Make<PathPivot>("p", controller, {x, 0, 0}));
    target = Make("target", holder);
    controller->SetTargetId(target->GetId());
    controller->SetPathFlags(PATH_ACTIVE | PATH_LOOP);
    controller->SetSpeed(4.0f);
    SignalListener* listener = MakeListener("listener", holder);
    pivots[1]->SetOutputTarget(0, ObjectRef::FromId(listener->GetId()));
    std::string which = victim;
    listener->action = [this, which, holder](SignalListener* self) {
      self->action = nullptr;  // once
      if (which == "controller") controller->Destroy();
      if (which == "reached pivot") pivots[1]->Destroy();
      if (which == "target") target->Destroy();
      if (which == "whole path") holder->DeleteAllChildren();
      if (which == "listener itself") self->Destroy();
    };
    for (int i = 0; i < 12; ++i) {
      if (!holder->FindByName("controller")) break;
      controller->Update(0.5f, UPDATE_GAME);
    }
    EXPECT_GE(HeardLog().size(), 1u);
    holder->Destroy();
  }
}

TEST_F(PathControllerTest, APathdoneHandlerThatDestroysTheControllerEndsTheUpdate) {
  MakePath({{0, 0, 0}, {4, 0, 0}}, PATH_ACTIVE, 8.0f);
  SignalListener* told = MakeListener("told");
  controller->SetWitnessId(told->GetId());
  told->action = [this](SignalListener*) { std::exchange(controller, nullptr)->Destroy(); };
  ObjectId id = controller->GetId();
  Run(2.0f);
  EXPECT_EQ(FindNodeById(id), nullptr);
  EXPECT_EQ(HeardLog().size(), 1u);
}

TEST_F(PathControllerTest, APathdoneHandlerThatDestroysOtherPartsOfThePathDoesNotBreakTheUpdate) {
  for (const char* victim : {"target", "current pivot", "whole path"}) {
    SCOPED_TRACE(victim);
    pivots.clear();
    HeardLog().clear();
    Folder* holder = Make<Folder>("holder");
    controller = Make<PathController>("controller", holder);
    for (float x : {0.0f, 4.0f}) pivots.push_back(Make<PathPivot>("p", controller, {x, 0, 0}));
    target = Make("target", holder);
    controller->SetTargetId(target->GetId());
    controller->SetPathFlags(PATH_ACTIVE);
    controller->SetSpeed(8.0f);
    SignalListener* told = MakeListener("told");
    controller->SetWitnessId(told->GetId());
    std::string which = victim;
    told->action = [this, which, holder](SignalListener*) {
      if (which == "target") target->Destroy();
      if (which == "current pivot") controller->GetCurrentPivot()->Destroy();
      if (which == "whole path") holder->DeleteAllChildren();
    };
    for (int i = 0; i < 4 && holder->GetFirstChild(); ++i) controller->Update(0.5f, UPDATE_GAME);
    EXPECT_EQ(HeardLog().size(), 1u);
    holder->Destroy();
    told->Destroy();
  }
}

// A "pos" listener of the target that destroys the controller, or the target.
std::function<void()> g_onTargetMoved;
void TargetMoved(Entity*, const void*, const void*) {
  if (auto run = std::exchange(g_onTargetMoved, nullptr)) run();
}

TEST_F(PathControllerTest, ATargetsPosListenerThatDestroysTheControllerOrTheTargetStopsTheUpdate) {
  Pivot::PosProperty->AddChangeCallback(nullptr, &TargetMoved, 0);
  for (const char* victim : {"controller", "target"}) {
    SCOPED_TRACE(victim);
    pivots.clear();
    MakePath({{0, 0, 0}, {4, 0, 0}}, PATH_ACTIVE, 2.0f);
    ObjectId controllerId = controller->GetId();
    ObjectId targetId = target->GetId();
    std::string which = victim;
    g_onTargetMoved = [this, which] { (which == "controller" ? static_cast<Node*>(controller) : target)->Destroy(); };
    controller->Update(kStep, UPDATE_GAME);
    EXPECT_EQ(FindNodeById(controllerId) == nullptr, which == "controller");
    EXPECT_EQ(FindNodeById(targetId) == nullptr, which == "target");
    if (which == "target") {
      controller->Update(kStep, UPDATE_GAME);  // no target: moves nothing
      EXPECT_EQ(controller->GetTargetId(), 0u);
      controller->Destroy();
    } else {
      target->Destroy();
    }
  }
}

TEST_F(PathControllerTest, ATooFastControllerIsLoggedOnce) {
  MakePath({{0, 0, 0}, {1, 0, 0}}, PATH_ACTIVE | PATH_LOOP, 1e30f);
  LogRecorder log;
  Run(1.0f);
  EXPECT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Contains("more than 1000 sections in one update"));
}

// --- editor support -------------------------------------------------------------

// The recording fake, with the line tests, visibility and render flags that
// picking asks for answered by the render objects themselves, as the
// renderer's services answer them.
class RenderObjectAnswers : public FakeRenderServices {
 public:
  bool LineIntersect(Node* node, const float3& start, const float3& direction, RayQuery& query) override {
    ++lineTests;
    RenderObject* object = AsRenderObject(node);
    return object && object->LineIntersect(start, direction, query);
  }
  bool IsVisible(Node* node) override { return AsRenderObject(node)->IsVisible(); }
  uint32 GetRenderFlags(Node* node) override { return AsRenderObject(node)->GetRenderFlags(); }
  int GetRenderType(Node* node) override { return int(AsRenderObject(node)->GetRenderType()); }
};

TEST_F(PathControllerTest, WithGizmoDrawsThePathAndItsMarkerWithTheIdentityWorldTransform) {
  const struct {
    uint32 flags;
    int lines;
    uint32 colour;
  } cases[] = {
      {0, 2, PathController::kPathColour},
      {PATH_CONNECT_ENDS, 3, PathController::kPathColour},
      {PATH_LOOKAT_ONLY, 2, PathController::kLookAtPathColour},
  };
  for (const auto& row : cases) {
    pivots.clear();
    MakePath({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}}, row.flags | PATH_ACTIVE, 4.0f);
    controller->SetPos({1, 1, 1});  // drawn in world space all the same
    Run(0.5f);
    render.drawn.clear();
    EXPECT_EQ(controller->Render(), 0);
    EXPECT_TRUE(render.drawn.empty()) << "drawn without gizmo";

    controller->SetRenderFlagBits(RENDER_GIZMO, true);
    EXPECT_EQ(controller->Render(), 0);
    ASSERT_EQ(render.drawn.size(), size_t(row.lines + 2)) << row.flags;
    EXPECT_EQ(render.drawn.front().kind, "world");
    EXPECT_TRUE(MatrixNear(render.drawn.front().world, Matrix4()));
    const float3 world[] = {{1, 1, 1}, {5, 1, 1}, {5, 1, 5}, {1, 1, 1}};
    for (int i = 0; i < row.lines; ++i) {
      const DebugDrawCall& line = render.drawn[1 + i];
      EXPECT_EQ(line.kind, "line");
      EXPECT_TRUE(VectorNear(line.from, world[i]));
      EXPECT_TRUE(VectorNear(line.to, world[i + 1]));
      EXPECT_EQ(line.colour, row.colour);
    }
    EXPECT_EQ(render.drawn.back().kind, "diamond");
    EXPECT_TRUE(VectorNear(render.drawn.back().from, controller->GetCurrentPosition()));
    EXPECT_EQ(render.drawn.back().colour, PathController::kMarkerColour);
    controller->Destroy();
    target->Destroy();
  }
}

TEST_F(PathControllerTest, BoxesSpanThePathPivotsAndFollowThemAfterAnUpdate) {
  MakePath({{0, 0, 0}, {4, -1, 0}, {2, 0, 3}}, 0, 1.0f);
  controller->SetPos({10, 0, 0});
  EXPECT_EQ(controller->GetOBB().min, float3(0, -1, 0));
  EXPECT_EQ(controller->GetOBB().max, float3(4, 0, 3));
  EXPECT_EQ(controller->GetAABB().min, float3(10, -1, 0));
  EXPECT_EQ(controller->GetAABB().max, float3(14, 0, 3));

  // A path pivot moves on its own: the next update (active or not) lets the
  // boxes see it.
  pivots[2]->SetPos({2, 0, 7});
  controller->Update(kStep, UPDATE_EDITOR);
  EXPECT_EQ(controller->GetOBB().max, float3(4, 0, 7));
  EXPECT_EQ(controller->GetAABB().max, float3(14, 0, 7));

  auto* empty = Make<PathController>("empty", nullptr, {3, 2, 1});
  EXPECT_EQ(empty->GetAABB().min, float3(3, 2, 1));
  EXPECT_EQ(empty->GetAABB().max, float3(3, 2, 1));
  EXPECT_EQ(empty->GetOBB().min, float3());
  EXPECT_EQ(empty->GetOBB().max, float3());
}

TEST_F(PathControllerTest, ACursorQueryPicksThePathPivotNearestOnScreenWithinTenPixels) {
  MakePath({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, 0, 1.0f);
  pivots[1]->SetOrient(AxisAngle(float(M_PI / 2), {0, 1, 0}));
  render.toScreen = [](const float3& p) { return float2(p.x * 3.0f, p.y * 3.0f); };  // pivots at 0, 12, 24 px
  const struct {
    float x, y;
    int picked;  // -1: none
  } cases[] = {{12, 0, 1}, {17, 0, 1}, {19, 0, 2}, {12, 10, 1}, {12, 10.5f, -1}, {-11, 0, -1}, {6, 0, 0}};
  const float3 rayStart(4, 0, -3), direction(0, 0, 1);
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
    RayQuery query;
    query.Init(1e24f, COLINFO_CURSOR | COLINFO_GET_NORMAL, 0, 0);
    query.screenPoint = {row.x, row.y};
    query.candidate.picked = controller;
    bool hit = controller->LineIntersect(rayStart, direction, query);
    EXPECT_EQ(hit, row.picked >= 0);
    if (!hit) continue;
    EXPECT_EQ(query.candidate.picked, pivots[row.picked]);
    EXPECT_FLOAT_EQ(query.candidate.distance, (pivots[row.picked]->GetWorldPos() - rayStart).Length());
    EXPECT_TRUE(VectorNear(query.candidate.point, pivots[row.picked]->GetWorldZAxis()));
  }

  // Without the cursor flag nothing is picked; without the normal flag the
  // point is left alone.
  RayQuery query;
  query.Init(1e24f, COLINFO_GEOMETRY | COLINFO_GET_NORMAL, 0, 0);
  query.screenPoint = {12, 0};
  EXPECT_FALSE(controller->LineIntersect(rayStart, direction, query));
  query.Init(1e24f, COLINFO_CURSOR, 0, 0);
  query.candidate.point = {7, 7, 7};
  EXPECT_TRUE(controller->LineIntersect(rayStart, direction, query));
  EXPECT_EQ(query.candidate.point, float3(7, 7, 7));

  // The script method asks at the screen pixel of start + direction.
  EXPECT_FLOAT_EQ(controller->ScriptLineIntersect({0, 0, -5}, {8, 0, 5}), std::sqrt(64.0f + 25.0f));
  EXPECT_EQ(controller->ScriptLineIntersect({0, 0, -5}, {-8, 0, 5}), -1.0f);
}

TEST_F(PathControllerTest, AScreenPickFromTheCameraPicksThePathPivot) {
  RenderObjectAnswers answers;
  answers.toScreen = [](const float3& p) { return float2(100.0f + p.x * 10.0f, 100.0f - p.y * 10.0f); };
  SetRenderServices(&answers);
  MakePath({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, 0, 1.0f);
  controller->SetPos({0, 0, 6});
  MakeCamera({0, 0, -2});
  SceneRoot = world;

  RayQuery query;
  ASSERT_TRUE(PickNode(query, 141.0f, 68.0f));  // 4 pixels from the third pivot
  EXPECT_EQ(query.best.tested, controller);
  EXPECT_EQ(query.best.picked, pivots[2]);
  EXPECT_FLOAT_EQ(query.best.distance, (float3(4, 3, 6) - float3(0, 0, -2)).Length());
  EXPECT_EQ(answers.lineTests, 1);

  EXPECT_FALSE(PickNode(query, 170.0f, 68.0f));  // far from every pivot
  controller->SetRenderFlagBits(RENDER_CLICKABLE, false);
  EXPECT_FALSE(PickNode(query, 141.0f, 68.0f));  // a screen pick takes clickable objects only
  SceneRoot = nullptr;
  SetRenderServices(&render);
}

TEST_F(PathControllerTest, RegistersItsPropertiesMethodAndConstants) {
  ClassType* type = PathController::ClassRecord;
  EXPECT_EQ(type->GetParent(), RenderObject::ClassRecord);
  EXPECT_TRUE(type->HasFlag(CLASS_UPDATE_IN_EDITOR));
  EXPECT_TRUE(type->HasFlag(CLASS_UPDATE_IN_GAME));
  EXPECT_EQ(type->GetCategory(), "Animation");
  std::string names;
  for (Property* property : type->GetOwnProperties()) names += std::string(property->GetName()) + " ";
  EXPECT_EQ(names, "speed pathflags target pathpivot progress witness ");
  EXPECT_NE(type->FindMethod("Reset", false), nullptr);
  int32 value = 0;
  EXPECT_TRUE(LookupScriptConstant("PATH_SECTION_SPEED", value));
  EXPECT_EQ(value, 256);
  EXPECT_TRUE(LookupScriptConstant("PATH_LOOKAT_ONLY", value));
  EXPECT_EQ(value, 64);

  auto* fresh = static_cast<PathController*>(type->CreateInstance());
  EXPECT_EQ(fresh->GetSpeed(), 1.0f);
  EXPECT_EQ(fresh->GetPathFlags(), uint32(PATH_SPLINE));
  EXPECT_TRUE(type->FindProperty("speed")->IsAtDefault(fresh));
  EXPECT_TRUE(type->FindProperty("pathflags")->IsAtDefault(fresh));
  fresh->Destroy();
  auto* pivot = static_cast<PathPivot*>(PathPivot::ClassRecord->CreateInstance());
  EXPECT_TRUE(PathPivot::ClassRecord->FindProperty("pathspeed")->IsAtDefault(pivot));
  EXPECT_STREQ(PathPivot::ClassRecord->FindProperty("witness")->GetHint(), "signal");
  pivot->Destroy();
}

}  // namespace

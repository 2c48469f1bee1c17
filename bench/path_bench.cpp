// One update of 10,000 path controllers, each running a target along its own
// looping spline path of 8 path pivots, against Irrlicht 1.8's follow-spline
// animator driving 10,000 empty scene nodes on its null device (the animators
// run through the root node's OnAnimate, which also updates each node's
// absolute transform). Our update also turns the target (blending the pivots'
// world orientations, or along the direction of motion), which the other side
// does not do, and reads the path from pivot nodes that may move at any time
// (keeping what it computed of the current section while no path pivot and no
// link of the tree changed), where the other side keeps a private copy of its
// points.
// The "per_controller" counter is the time per controller (n = nanoseconds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "IrrlichtSplines.h"
#include "core/GlobalState.h"
#include "render/PathController.h"
#include "scene/Folder.h"
#include "scene/PathPivot.h"

namespace {

constexpr int kControllers = 10000;
constexpr int kPivotsPerPath = 8;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// Path i: an octagon of radius 10 around (i % 100, 0, i / 100), the same for
// both contenders.
float3 PathPoint(int path, int point) {
  float angle = float(point) * 2.0f * 3.14159265f / kPivotsPerPath;
  return {float(path % 100) + 10.0f * std::cos(angle), 0.5f * float(point % 2), float(path / 100) + 10.0f * std::sin(angle)};
}

void SetCounter(benchmark::State& state) {
  state.counters["per_controller"] = benchmark::Counter(double(state.iterations()) * kControllers,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// flags: the path flags besides active, loop, spline and connect_ends.
void PathControllerUpdate(benchmark::State& state, uint32 flags) {
  ResetGlobalState();
  RegisterFolderClass();
  RegisterPathPivotClass();
  RegisterPathControllerClass();
  auto* scene = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
  std::vector<PathController*> controllers;
  for (int path = 0; path < kControllers; ++path) {
    auto* controller = static_cast<PathController*>(PathController::ClassRecord->CreateInstance());
    controller->AttachAsLastChild(scene);
    for (int point = 0; point < kPivotsPerPath; ++point) {
      auto* pivot = static_cast<PathPivot*>(PathPivot::ClassRecord->CreateInstance());
      pivot->AttachAsLastChild(controller);
      pivot->SetPos(PathPoint(path, point));
    }
    auto* target = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
    target->AttachAsLastChild(scene);
    controller->SetTargetId(target->GetId());
    controller->SetPathFlags(PATH_ACTIVE | PATH_LOOP | PATH_SPLINE | PATH_CONNECT_ENDS | flags);
    controller->SetSpeed(3.0f);
    controllers.push_back(controller);
  }
  for (auto _ : state)
    for (PathController* controller : controllers) controller->Update(kFrameSeconds, UPDATE_GAME);
  SetCounter(state);
  scene->Destroy();
  ResetGlobalState();
}

// The orientation blended between the pivots' world orientations (default).
void BM_PathControllerUpdate(benchmark::State& state) { PathControllerUpdate(state, 0); }
// The orientation from the direction of motion.
void BM_PathControllerUpdateOrientFromDir(benchmark::State& state) {
  PathControllerUpdate(state, PATH_ORIENT_FROM_DIR);
}

void BM_IrrlichtFollowSpline(benchmark::State& state) {
  std::vector<std::vector<IrrlichtPoint>> paths(kControllers);
  for (int path = 0; path < kControllers; ++path)
    for (int point = 0; point < kPivotsPerPath; ++point) {
      float3 p = PathPoint(path, point);
      paths[path].push_back({p.x, p.y, p.z});
    }
  IrrlichtSplines splines(paths, 0.3f);
  unsigned timeMs = 0;
  for (auto _ : state) {
    timeMs += 16;
    benchmark::DoNotOptimize(splines.Animate(timeMs));
  }
  SetCounter(state);
}

}  // namespace

BENCHMARK(BM_PathControllerUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathControllerUpdateOrientFromDir)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrrlichtFollowSpline)->Unit(benchmark::kMillisecond);

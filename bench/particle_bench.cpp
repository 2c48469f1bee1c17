// 20 particle emitters of about 4,000 live camera-facing particles each (4,000
// spawned a second, a life of one second, gravity and fade-out), one frame of
// 1/60 s: every emitter's update plus the build of its vertex buffer, against
// Irrlicht 1.8's particle system (a box emitter with gravity and fade-out
// affectors, animated through OnAnimate and rendered through its null driver,
// which builds the billboards and only counts the draw). Our vertices go into
// the device's dynamic buffer on the OpenGL backend without a draw.
// The "per_particle" counter is the time per live particle and frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "GlBoxScene.h"
#include "IrrlichtParticles.h"
#include "render/ParticleEmitter.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/Texture.h"

using namespace glbench;

namespace {

constexpr int kEmitters = 20;
constexpr int kParticlesPerSecond = 4000;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 90;

void SetCounter(benchmark::State& state, int live) {
  state.counters["live"] = double(live);
  state.counters["per_particle"] = benchmark::Counter(double(state.iterations()) * live,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ParticleEmitters(benchmark::State& state) {
  GlDeviceSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  RegisterResourcesSubsystem();
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterTextureClass();
  RegisterParticleEmitterClass();
  Texture* texture = Texture::TextureBlank(4, 4, kTextureFormatLoaded, kTextureCreateMode, 0);
  auto* root = new Node;
  SceneRoot = root;
  std::vector<ParticleEmitter*> emitters;
  for (int i = 0; i < kEmitters; ++i) {
    auto* e = static_cast<ParticleEmitter*>(ParticleEmitter::ClassRecord->CreateInstance());
    e->AttachAsLastChild(root);
    e->SetPos(float3(float(i % 5), float(i / 5), 0.0f));
    e->SetTextureObj(texture);
    e->SetMaxParticles(kMaxParticleCapacity);
    e->SetSpawnInterval(1.0f / kParticlesPerSecond);
    e->SetLifetime(1.0f);
    e->SetDirSpread(0.3f);
    e->SetEmitterFlags(EMIT_ACTIVE | EMIT_BILLBOARD | EMIT_FADEOUT);
    emitters.push_back(e);
  }
  auto frame = [&] {
    for (ParticleEmitter* e : emitters) {
      e->Update(kFrameSeconds, UPDATE_GAME);
      e->Render();
    }
  };
  for (int i = 0; i < kWarmUpFrames; ++i) frame();
  int live = 0;
  for (ParticleEmitter* e : emitters) live += e->GetActiveCount();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(emitters[0]->GetVertexBuffer()->GetPosition(0));
  }
  SetCounter(state, live);
  root->Destroy();
  SceneRoot = nullptr;
  ReleaseResource(texture);
  ResetGlobalState();
}
BENCHMARK(BM_ParticleEmitters)->Unit(benchmark::kMicrosecond);

void BM_IrrlichtParticleSystems(benchmark::State& state) {
  IrrlichtParticles irrlicht(kEmitters, kParticlesPerSecond, 1000);
  unsigned time = 1000;
  for (int i = 0; i < kWarmUpFrames; ++i) irrlicht.Frame(time += 17);
  for (auto _ : state) benchmark::DoNotOptimize(irrlicht.Frame(time += 17));
  SetCounter(state, kEmitters * kParticlesPerSecond);
}
BENCHMARK(BM_IrrlichtParticleSystems)->Unit(benchmark::kMicrosecond);

}  // namespace

// One frame of 256 playing 3D emitters that move, and one receiver: the sound
// nodes' updates and the device's commit, against the same OpenAL calls
// written by hand on a device and context of their own. Both play through
// OpenAL Soft's null output, so the mixer never waits on a sound card and
// what is measured is the cost of the calls and of the engine around them.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "devicenodes/SoundEmitter.h"
#include "devicenodes/SoundNodesSubsystem.h"
#include "devicenodes/SoundReceiver.h"
#include "devices/SoundDevice.h"
#include "resources/ResourceRef.h"
#include "resources/SoundResource.h"
#include "scene/Folder.h"

namespace {

constexpr int kEmitters = 256;
constexpr int kRate = 22050;
constexpr int kSamples = kRate;  // one second, looping
constexpr float kFrame = 1.0f / 60.0f;

// A 440 Hz mono tone, 16 bits.
std::vector<int16_t> Tone() {
  std::vector<int16_t> samples(kSamples);
  for (int i = 0; i < kSamples; ++i) samples[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * 3.14159265 * 440.0 * i / kRate));
  return samples;
}

std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }

// Where emitter i is at frame time t: each on its own circle.
float3 PathPoint(int i, float t) {
  const float a = 0.7f * t + 0.1f * float(i);
  return float3(5.0f * std::cos(a) + float(i % 16), 0.5f * float(i / 16), 5.0f * std::sin(a));
}

// --- the engine ----------------------------------------------------------------------

struct EngineScene {
  EngineScene() {
    RegisterSoundNodesSubsystem();
    RegisterCoreSubsystem();
    ResetGlobalState();
    folder = std::filesystem::temp_directory_path() / "kavel_sound_nodes_bench";
    std::filesystem::create_directories(folder);
    std::vector<int16_t> tone = Tone();
    std::string data(reinterpret_cast<const char*>(tone.data()), tone.size() * 2);
    std::string fmt = U16(1) + U16(1) + U32(kRate) + U32(kRate * 2) + U16(2) + U16(16);
    std::string chunks = "fmt " + U32(16) + fmt + "data" + U32(uint32_t(data.size())) + data;
    std::ofstream(folder / "tone.wav", std::ios::binary) << "RIFF" + U32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath((folder.string() + "/").c_str());
    ResourceRef::SetFileSystem(nullptr);
    RegisterFolderClass();
    RegisterSoundEmitterClass();
    RegisterSoundReceiverClass();

    device.reset(CreateSoundDevice());
    ready = device->Init(5, nullptr, 16, kRate, 2);
    root = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
    for (int i = 0; i < kEmitters; ++i) {
      auto* emitter = static_cast<SoundEmitter*>(SoundEmitter::ClassRecord->CreateInstance());
      emitter->AttachAsLastChild(root);
      emitter->SetSoundFlags(SOUND_3D | SOUND_LOOP | SOUND_DOPPLER);
      emitter->SetSoundFile("tone.wav");
      emitter->SetMinRange(1.0f);
      emitter->SetMaxRange(100.0f);
      emitter->SetPos(PathPoint(i, 0.0f));
      emitter->Play();
      playing += emitter->IsPlaying();
      emitters.push_back(emitter);
    }
    receiver = static_cast<SoundReceiver*>(SoundReceiver::ClassRecord->CreateInstance());
    receiver->AttachAsLastChild(root);
  }
  ~EngineScene() {
    root->Destroy();
    ResetGlobalState();
    device.reset();
    delete fileSystem;
    std::filesystem::remove_all(folder);
  }

  void Frame(float t) {
    for (int i = 0; i < kEmitters; ++i) emitters[size_t(i)]->SetPos(PathPoint(i, t));
    for (SoundEmitter* emitter : emitters) emitter->Update(kFrame, UPDATE_GAME);
    receiver->Update(kFrame, UPDATE_GAME);
  }

  std::filesystem::path folder;
  FileSystem* fileSystem = nullptr;
  std::unique_ptr<SoundDevice> device;
  bool ready = false;
  int playing = 0;
  Folder* root = nullptr;
  std::vector<SoundEmitter*> emitters;
  SoundReceiver* receiver = nullptr;
};

// --- the same calls by hand -------------------------------------------------------------

struct HandScene {
  HandScene() {
    device = alcOpenDevice(nullptr);
    context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context) return;
    alcMakeContextCurrent(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    std::vector<int16_t> tone = Tone();
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), ALsizei(tone.size() * 2), kRate);
    sources.resize(kEmitters);
    last.resize(kEmitters);
    velocities.resize(kEmitters);
    for (int i = 0; i < kEmitters; ++i) {
      alGenSources(1, &sources[size_t(i)]);
      alSourcei(sources[size_t(i)], AL_BUFFER, ALint(buffer));
      alSourcei(sources[size_t(i)], AL_LOOPING, AL_TRUE);
      alSourcePlay(sources[size_t(i)]);
      last[size_t(i)] = PathPoint(i, 0.0f);
      ALint state = 0;
      alGetSourcei(sources[size_t(i)], AL_SOURCE_STATE, &state);
      playing += state == AL_PLAYING;
    }
    alGetError();
  }
  ~HandScene() {
    if (!context) return;
    alcMakeContextCurrent(context);
    alDeleteSources(ALsizei(sources.size()), sources.data());
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }

  // What the engine asks of OpenAL in one frame, call for call: each selects
  // the context and checks the error state after its calls.
  ALint State(ALuint source) {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    errors += alGetError() != AL_NO_ERROR;
    return state;
  }
  void Frame(float t) {
    listenerPos = float3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < kEmitters; ++i) {
      const ALuint source = sources[size_t(i)];
      const float3 position = PathPoint(i, t);
      // The play cursor read back as progress, then the end check.
      int offset = 0;
      if (State(source) == AL_PLAYING || State(source) == AL_PAUSED) {
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
        alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
        errors += alGetError() != AL_NO_ERROR;
      }
      progress += float(offset) / float(kSamples);
      if (State(source) != AL_PLAYING) continue;
      if (State(source) != AL_PLAYING) continue;
      velocities[size_t(i)] = (position - last[size_t(i)]) / kFrame;
      last[size_t(i)] = position;
    }
    // The receiver's commit: one batch of the listener and every source.
    State(sources[0]);
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    alGetError();
    alDeferUpdatesSOFT();
    const ALfloat at[3] = {listenerPos.x, listenerPos.y, -listenerPos.z}, speed[3] = {0, 0, 0};
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_POSITION, at);
    alListenerfv(AL_VELOCITY, speed);
    alListenerfv(AL_ORIENTATION, orientation);
    alGetError();
    for (int i = 0; i < kEmitters; ++i) {
      const ALuint source = sources[size_t(i)];
      const float3& p = last[size_t(i)];
      const ALfloat position[3] = {p.x, p.y, -p.z}, v[3] = {velocities[size_t(i)].x, velocities[size_t(i)].y,
                                                                -velocities[size_t(i)].z};
      const ALfloat direction[3] = {0, 0, 0};
      if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
      alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
      alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
      alSourcefv(source, AL_POSITION, position);
      alSourcefv(source, AL_VELOCITY, v);
      alSourcefv(source, AL_DIRECTION, direction);
      alSourcef(source, AL_REFERENCE_DISTANCE, 1.0f);
      alSourcef(source, AL_MAX_DISTANCE, 100.0f);
      errors += alGetError() != AL_NO_ERROR;
      muted += (p - listenerPos).Length() > 100.0f;
    }
    alGetError();
    alProcessUpdatesSOFT();
    alGetError();
  }

  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  ALuint buffer = 0;
  std::vector<ALuint> sources;
  std::vector<float3> last;
  std::vector<float3> velocities;
  float3 listenerPos;
  float progress = 0.0f;
  int errors = 0, muted = 0, playing = 0;
};

EngineScene* g_engine = nullptr;
HandScene* g_hand = nullptr;

void BM_SoundNodesFrame(benchmark::State& state) {
  if (!g_engine->ready || g_engine->playing != kEmitters) {
    state.SkipWithError("the engine's device does not play every emitter");
    return;
  }
  float t = 0.0f;
  for (auto _ : state) {
    t += kFrame;
    g_engine->Frame(t);
  }
  state.counters["voices"] = double(g_engine->playing);
}
BENCHMARK(BM_SoundNodesFrame)->Unit(benchmark::kMicrosecond);

void BM_HandWrittenOpenAlFrame(benchmark::State& state) {
  if (!g_hand->context || g_hand->playing != kEmitters) {
    state.SkipWithError("the hand-written side does not play every source");
    return;
  }
  alcMakeContextCurrent(g_hand->context);
  float t = 0.0f;
  for (auto _ : state) {
    t += kFrame;
    g_hand->Frame(t);
    benchmark::DoNotOptimize(g_hand->progress);
  }
  state.counters["voices"] = double(g_hand->playing);
}
BENCHMARK(BM_HandWrittenOpenAlFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides play through OpenAL Soft's null output.
  setenv("ALSOFT_DRIVERS", "null", 1);
  benchmark::Initialize(&argc, argv);
  g_engine = new EngineScene;
  g_hand = new HandScene;
  benchmark::RunSpecifiedBenchmarks();
  delete g_hand;
  delete g_engine;
  benchmark::Shutdown();
  return 0;
}

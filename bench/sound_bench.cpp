// Loading an Ogg Vorbis file: through the sound resource (file read through
// the file system, decode, buffer fill on a recording sound device) against
// stb_vorbis_decode_memory on the same bytes already in memory. The file is
// the test suite's two-channel tone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/RecordingSoundDevice.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "resources/ResourceRef.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/SoundResource.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

const char* kFolder = KAVEL_RESOURCES_TEST_DATA "/";

struct SoundSetup {
  SoundSetup() {
    RegisterResourcesSubsystem();
    ResetGlobalState();
    FileSystem::Create()->SetBasePath(kFolder);
    RegisterResourceRefClass();
    std::ifstream in(std::string(kFolder) + "tone.ogg", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  RecordingSoundDevice device;
  std::string bytes;
};

SoundSetup& Setup() {
  static SoundSetup setup;
  return setup;
}

void BM_OggThroughSoundResource(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    SoundResource sound("tone.ogg", nullptr);
    benchmark::DoNotOptimize(sound.GetBuffer());
  }
}
BENCHMARK(BM_OggThroughSoundResource)->Unit(benchmark::kMicrosecond);

void BM_OggStbVorbisAlone(benchmark::State& state) {
  const std::string& bytes = Setup().bytes;
  for (auto _ : state) {
    int channels = 0, rate = 0;
    short* samples = nullptr;
    int count = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()),
                                         &channels, &rate, &samples);
    benchmark::DoNotOptimize(count);
    free(samples);
  }
}
BENCHMARK(BM_OggStbVorbisAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

// Loading an Ogg Vorbis file: through the sound resource (file read through
// the file system, decode, buffer fill on a recording sound device) against
// libvorbisfile's ov_read alone on the same bytes already in memory. The file
// is the test suite's two-channel tone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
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

#include <vorbis/vorbisfile.h>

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

// The decoder alone: open from memory, ov_read to the end into one growing buffer.
void BM_OggOvReadAlone(benchmark::State& state) {
  std::string& bytes = Setup().bytes;
  for (auto _ : state) {
    FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
    OggVorbis_File file;
    if (ov_open_callbacks(memory, &file, nullptr, 0, OV_CALLBACKS_DEFAULT) < 0) {
      fclose(memory);
      state.SkipWithError("the tone does not open");
      break;
    }
    std::vector<char> samples(size_t(ov_pcm_total(&file, -1)) * size_t(ov_info(&file, -1)->channels) * 2 + 4096);
    size_t used = 0;
    int section = 0;
    for (long got; (got = ov_read(&file, samples.data() + used, int(samples.size() - used), 0, 2, 1, &section)) > 0;)
      used += size_t(got);
    benchmark::DoNotOptimize(samples.data());
    ov_clear(&file);
  }
}
BENCHMARK(BM_OggOvReadAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

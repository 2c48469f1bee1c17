// Finding an already loaded resource by name, against Irrlicht 1.8's texture
// cache (IVideoDriver::findTexture of its null driver). Both hold 10,000
// entries named with capitals and backslashes and are asked for each in turn
// under the name as written; both normalise the name (backslashes to '/',
// lower case) before an ordered look-up. Our side runs the whole get-or-create
// hit (normalise, find, count one more reference) and the release that ends it.
#include <IVideoDriver.h>
#include <IrrlichtDevice.h>
#include <SIrrCreationParameters.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourcesSubsystem.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourcesSubsystem.h"

// irrlicht.h itself does not compile as C++20 (its XML reader names
// constructors with template ids), so the one entry point used is declared here
// as that header declares it.
namespace irr {
extern "C" IRRLICHT_API IrrlichtDevice* IRRCALLCONV createDeviceEx(const SIrrlichtCreationParameters& parameters);
}

namespace {

constexpr int kEntries = 10000;

std::string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "Textures\\Level%02d\\Wall_%05d.PNG", i % 37, i);
  return name;
}

// A kind with nothing to load: the benchmark measures the registry alone.
class BenchResource final : public ResourceRef {
 public:
  BenchResource(const char* name, const char* options) : ResourceRef(name, options) {}
  void Load() override {}
  uint32_t GetMemoryUsage() override { return 0; }
};

struct Registry {
  Registry() {
    RegisterResourcesSubsystem();
    ResetGlobalState();
    FileSystem::Create();
    RegisterResourceRefClass();
    RegisterResourceExtension("png");
    for (int i = 0; i < kEntries; ++i) {
      names.push_back(EntryName(i));
      GetResource<BenchResource>(names.back().c_str(), nullptr);
    }
  }
  std::vector<std::string> names;
};

struct IrrlichtCache {
  IrrlichtCache() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    device = irr::createDeviceEx(parameters);  // the null driver opens no window
    driver = device->getVideoDriver();
    baseCount = driver->getTextureCount();  // the driver's own fallback texture
    irr::video::IImage* image = driver->createImage(irr::video::ECF_A8R8G8B8, irr::core::dimension2d<irr::u32>(1, 1));
    for (int i = 0; i < kEntries; ++i) {
      names.push_back(irr::io::path(EntryName(i).c_str()));
      driver->addTexture(names.back(), image);
    }
    image->drop();
  }
  irr::IrrlichtDevice* device = nullptr;
  irr::video::IVideoDriver* driver = nullptr;
  std::vector<irr::io::path> names;
  irr::u32 baseCount = 0;
};

void BM_GetOrCreateHit(benchmark::State& state) {
  static Registry registry;
  int i = 0;
  for (auto _ : state) {
    BenchResource* resource = GetResource<BenchResource>(registry.names[i].c_str(), nullptr);
    benchmark::DoNotOptimize(resource);
    resource->Release();
    if (++i == kEntries) i = 0;
  }
  if (GetResourceCount() != size_t(kEntries)) state.SkipWithError("registry lost entries");
}
BENCHMARK(BM_GetOrCreateHit);

void BM_IrrlichtFindTexture(benchmark::State& state) {
  static IrrlichtCache cache;
  int i = 0;
  for (auto _ : state) {
    irr::video::ITexture* texture = cache.driver->findTexture(cache.names[i]);
    benchmark::DoNotOptimize(texture);
    if (++i == kEntries) i = 0;
  }
  if (cache.driver->getTextureCount() != cache.baseCount + kEntries) state.SkipWithError("cache lost entries");
}
BENCHMARK(BM_IrrlichtFindTexture);

}  // namespace

// Which backend CreateGfxSystem makes. Every backend is named here, explicitly.
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"

namespace platform {
namespace {

GfxBackend g_backend = GfxBackend::OpenGL;

}  // namespace

void SelectGfxBackend(GfxBackend backend) { g_backend = backend; }

GfxBackend GetGfxBackend() { return g_backend; }

std::unique_ptr<GfxSystem> CreateGfxSystem() {
  switch (g_backend) {
    case GfxBackend::Recording:
      return std::make_unique<RecordingSystem>();
    case GfxBackend::OpenGL: {
      auto system = std::make_unique<GlSystem>();
      if (system->IsUsable()) return system;
      break;
    }
  }
  GfxError("CreateGfxSystem: the selected backend cannot start");
  return nullptr;
}

}  // namespace platform

// Which backend CreateGfxSystem makes. Every backend is named here, explicitly.
#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/GfxSystem.h"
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
    case GfxBackend::OpenGL:
      break;
  }
  GfxError("CreateGfxSystem: the OpenGL backend is not part of this build");
  return nullptr;
}

}  // namespace platform

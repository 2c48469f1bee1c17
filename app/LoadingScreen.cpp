#include "app/LoadingScreen.h"

#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/Clock.h"
#include "render/device/DeviceTexture.h"
#include "render/device/RenderDevice.h"
#include "resources/Texture.h"
#include "scene/RenderServices.h"

namespace {

// The image's bottom edge sits this far above the middle of the screen.
constexpr int kImageRaise = 64;
constexpr int kFramesPerSecond = 30;

struct LoadingScreenState {
  TickSource readTicks = platform::ReadTickCounter;
  bool drawnBefore = false;
  uint64 lastFrameTicks = 0;
};

LoadingScreenState g_state;

// The configuration store's keys; an empty store until start-up made one.
const Settings& LoadingScreenSettings() {
  static const Settings empty;
  return ConfigurationStore ? *ConfigurationStore : empty;
}

// The loading screen's reference on its image; null until a frame named one.
Texture* g_image = nullptr;

// The image's device texture: none while the key is empty; otherwise the
// texture loaded on the first frame that named one, kept for the run. A file
// that cannot be loaded gives the placeholder texture, drawn like any other.
DeviceTexture* LoadingScreenImage(const char* name) {
  if (!name[0]) return nullptr;
  if (!g_image) g_image = FindOrLoadTexture(name, "");
  return g_image ? g_image->GetDeviceTexture() : nullptr;
}

// A frame is due when none was drawn yet, when the load is complete, or when
// 1/30 s has passed since the last one.
bool FrameDue(float fraction, uint64 now) {
  if (!g_state.drawnBefore || fraction >= 1.0f) return true;
  return now - g_state.lastFrameTicks >= platform::TickFrequency() / kFramesPerSecond;
}

uint32 Colour(const Settings& config, const char* key) { return uint32(config.GetInt(key)); }

void DrawImage(const Settings& config, int2 viewport) {
  DeviceTexture* image = LoadingScreenImage(config.GetString("loadscreen_image"));
  if (!image) return;
  int2 size = image->GetSize();
  ScreenRect at = LoadingScreenImageRect(size, viewport);
  image->DrawQuad(0, 0, size.x, size.y, at.x0, at.y0, at.x1, at.y1);
}

}  // namespace

ScreenRect LoadingScreenImageRect(int2 imageSize, int2 viewportSize) {
  ScreenRect rect;
  rect.x0 = (viewportSize.x - imageSize.x) / 2;
  rect.x1 = (viewportSize.x + imageSize.x) / 2;
  rect.y0 = viewportSize.y / 2 - imageSize.y - kImageRaise;
  rect.y1 = viewportSize.y / 2 - kImageRaise;
  return rect;
}

void ShowLoadingScreen(float fraction, const char* text) {
  RenderDevice* device = GetRenderDevice();
  if (!device) return;
  uint64 now = g_state.readTicks();
  if (!FrameDue(fraction, now)) return;
  if (!device->BeginScene()) return;

  const Settings& config = LoadingScreenSettings();
  int2 viewport = device->GetViewportSize();
  device->Clear(CLEAR_TARGET | CLEAR_DEPTH | CLEAR_STENCIL, Colour(config, "loadscreen_color_bg"));
  DrawImage(config, viewport);

  float width = float(viewport.x) / 2;
  float x0 = float(viewport.x) / 4;
  float y0 = float(viewport.y) / 2 - 2;
  float y1 = y0 + 4;
  RenderServices& draw = GetRenderServices();
  draw.DrawDebugFilledRect2D(x0, y0, x0 + width, y1, Colour(config, "loadscreen_color_bar_empty"));
  draw.DrawDebugFilledRect2D(x0, y0, x0 + width * fraction, y1, Colour(config, "loadscreen_color_bar_full"));
  if (config.GetBool("loadscreen_show_text"))
    draw.DrawDebugText(x0 + 2, y0 - 18, text ? text : "", Colour(config, "loadscreen_color_text"));

  device->EndScene();
  device->Present();
  g_state.drawnBefore = true;
  g_state.lastFrameTicks = now;
}

void LoadingScreenProgress(int, float fraction, const char* text) { ShowLoadingScreen(fraction, text); }

void ReleaseLoadingScreenImage() {
  ReleaseResource(g_image);
  g_image = nullptr;
}

void ResetLoadingScreen() {
  ReleaseLoadingScreenImage();
  g_state.drawnBefore = false;
  g_state.lastFrameTicks = 0;
}

void SetLoadingScreenTickSource(TickSource source) {
  g_state.readTicks = source ? source : platform::ReadTickCounter;
}

#include "devicenodes/SoundLayer.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/ClassType.h"
#include "devicenodes/SoundEmitter.h"
#include "devicenodes/SoundNodeClass.h"
#include "devices/SoundDevice.h"
#include "render/DefaultFont.h"
#include "render/FontNew.h"
#include "scene/RenderServices.h"
#include "scene/SceneGlobals.h"

ClassType* SoundLayer::ClassRecord = nullptr;

namespace {

SoundLayer* g_global = nullptr;

float LabelWidth(const char* text) {
  FontNew* font = GetDefaultFont();
  return font ? font->GetTextWidth(text) : 0.0f;
}

}  // namespace

SoundLayer::SoundLayer() {
  rendertype = RT_JB2D;
  color = kColour;
  opacity = kOpacity;
  renderflags = kRenderFlags;
  g_global = this;
}

SoundLayer::~SoundLayer() {
  if (g_global == this) g_global = nullptr;
}

ClassType* SoundLayer::GetClass() const { return ClassRecord; }

SoundLayer* SoundLayer::GetGlobal() { return g_global; }
void SoundLayer::ResetGlobals() { g_global = nullptr; }

uint32 SoundLayer::GetTranslucentColour() const {
  return (color & 0x00FFFFFFu) | (uint32(opacity * 255.0f) << 24);
}

uint32 SoundLayer::GetOpaqueColour() const { return color | 0xFF000000u; }

int SoundLayer::Render() {
  struct Label {
    float x, y;
    std::string text;
  };
  RenderServices& services = GetRenderServices();
  const uint32 translucent = GetTranslucentColour(), opaque = GetOpaqueColour();
  const float half = kSquareSize * 0.5f;
  std::vector<Label> labels;
  for (Node* node = SceneRoot; node; node = node->GetNext(true)) {
    auto* emitter = static_cast<SoundEmitter*>(node->CastToClass(SoundEmitter::ClassRecord));
    if (!emitter) continue;
    const float2 at = services.WorldToScreen(emitter->GetWorldPos());
    if (emitter->HasSoundFlag(SOUND_PLAYING)) {
      std::string name = emitter->GetDisplayName();
      const float width = LabelWidth(name.c_str());
      const float x0 = at.x - width * 0.5f, y0 = at.y - kLabelHeight * 0.5f;
      services.DrawDebugFilledRect2D(x0, y0, x0 + width, y0 + kLabelHeight, translucent);
      labels.push_back({std::floor(x0), std::floor(y0), std::move(name)});
    }
    services.DrawDebugFilledRect2D(at.x - half, at.y - half, at.x + half, at.y + half, opaque);
  }
  for (const Label& label : labels) services.DrawDebugText(label.x, label.y, label.text.c_str(), kLabelColour);
  return 0;
}

bool SoundLayerMenuHandler::Handle(int item, int request) {
  SoundLayer* layer = SoundLayer::GetGlobal();
  if (!layer) return false;
  SoundDevice* device = GlobalSoundDevice;
  switch (request) {
    case MENU_REQUEST_EXECUTE:
      if (item == SOUND_MENU_LAYER) layer->SetEnabled(!layer->HasFlag(NODE_ENABLED));
      if (item == SOUND_MENU_TOGGLE_SOUND && device) device->SetEnabled(!device->IsEnabled());
      return true;
    case MENU_REQUEST_ENABLED: return true;
    case MENU_REQUEST_CHECKED:
      if (item == SOUND_MENU_LAYER) return layer->HasFlag(NODE_ENABLED);
      return item == SOUND_MENU_TOGGLE_SOUND && device && device->IsEnabled();
    default: return false;
  }
}

void RegisterSoundLayerClass() {
  if (SoundLayer::ClassRecord) return;
  RegisterRenderObjectClass();
  MakeSoundNodeClass("SoundLayer", RenderObject::ClassRecord, [] { return static_cast<Entity*>(new SoundLayer); },
                     &SoundLayer::ClassRecord);
}

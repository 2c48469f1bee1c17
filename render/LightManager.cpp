/*
 * Picks, once per update, the lights that reach the render device at the manager's position.
 * Update sorts the scored candidates in one shared scratch list, loads and enables the best in the
 * device slots, disables the rest, and writes the ambient sum to its own slot. It also feeds the
 * top picks to Publish. Publish also backs the light1..light4 setters and holds only ids that name
 * a live Light. Registration requires the Light class to be registered, so that the reference
 * properties can name it.
 */
#include "render/LightManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/ClassType.h"
#include "core/Color.h"
#include "core/FloatProperty.h"
#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "render/Light.h"
#include "render/device/RenderDevice.h"

ClassType* LightManager::ClassRecord = nullptr;

namespace {

struct ScoredLight {
  Light* light;
  float score;
};

// Shared by every manager and reused from frame to frame.
std::vector<ScoredLight> g_scoredLights;

}  // namespace

ClassType* LightManager::GetClass() const { return ClassRecord; }

void LightManager::Publish(int index, ObjectId id) {
  ObjectRef& slot = published[index];
  // Re-publishing the same id keeps the existing reference as it is.
  if (id != 0 && id == slot.GetId()) return;
  // An id of 0, or one that does not find a Light, empties the slot.
  if (id != 0 && dynamic_cast<Light*>(FindObjectById(id)))
    slot.Set(id);
  else
    slot.Clear();
}

void LightManager::Update(float, int) {
  // Cleared on every update, so no entries from another manager or an earlier frame carry over.
  g_scoredLights.clear();
  float3 position = GetWorldPos();
  uint32 ambient = 0;
  for (Light* light : GetLightList()) {
    if (!light->HasLightFlag(LIGHT_DYNAMIC) || !light->IsEnabled()) continue;
    // Ambient lights are summed whatever their position or range.
    if (dynamic_cast<AmbientLight*>(light)) {
      ambient = AddARGBSaturated(ambient, light->GetColor());
      continue;
    }
    // A zero normal scores without a facing factor. For example, an omni light of brightness 1 at
    // distance 2 scores about 0.244.
    if ((light->GetWorldPos() - position).Length() < light->GetRange())
      g_scoredLights.push_back({light, light->GetInfluence(position, float3())});
  }
  // Stable, so that equal scores keep the lights' creation order.
  std::stable_sort(g_scoredLights.begin(), g_scoredLights.end(),
                   [](const ScoredLight& a, const ScoredLight& b) { return a.score > b.score; });

  RenderDevice* device = GetRenderDevice();
  for (int slot = 0; slot < kLightSlots; ++slot) {
    // With fewer candidates than slots, the remaining slots are disabled.
    bool chosen = slot < static_cast<int>(g_scoredLights.size());
    if (device) {
      if (chosen) {
        LightRecord record;
        g_scoredLights[slot].light->FillLightRecord(record);
        device->SetLight(slot, record);
      }
      device->EnableLight(slot, chosen);
    }
    // Only the first four slots are published, and 0 clears a published slot.
    if (slot < kPublishedLights) Publish(slot, chosen ? g_scoredLights[slot].light->GetId() : 0);
  }
  // Without a device, only the published lights change.
  if (!device) return;
  // A sum of 0, such as when there are no ambient lights, disables the ambient slot.
  if (ambient == 0) {
    device->EnableLight(kAmbientSlot, false);
  } else {
    LightRecord record;
    record.type = LIGHT_AMBIENT;
    record.colour = ambient;
    device->SetLight(kAmbientSlot, record);
  }
}

// --- registration --------------------------------------------------------------------

void RegisterLightManagerClass() {
  if (LightManager::ClassRecord) return;
  RegisterPivotClass();
  RegisterLightClass();
  auto* type = new ClassType(
      "LightManager", [] { return static_cast<Entity*>(new LightManager); }, &LightManager::ClassRecord);
  LightManager::ClassRecord = type;
  type->SetParent(Pivot::ClassRecord);
  type->SetCategory("Lights");
  // Managers are also updated while in the editor.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);

  type->AddProperty("radius:0.0,1.0", new FloatProperty, Getter<&LightManager::GetRadius>,
                    Setter<&LightManager::SetRadius>)
      ->SetDefault(0.1f);
  // The references accept only objects of the Light class, which is why RegisterLightClass must
  // run first.
  int lightReference = PT_CLASS_REF + Light::ClassRecord->GetClassIndex();
  type->AddProperty("light1", new RefProperty(lightReference), Getter<&LightManager::GetLightId<0>>,
                    Setter<&LightManager::SetLightId<0>>);
  type->AddProperty("light2", new RefProperty(lightReference), Getter<&LightManager::GetLightId<1>>,
                    Setter<&LightManager::SetLightId<1>>);
  type->AddProperty("light3", new RefProperty(lightReference), Getter<&LightManager::GetLightId<2>>,
                    Setter<&LightManager::SetLightId<2>>);
  type->AddProperty("light4", new RefProperty(lightReference), Getter<&LightManager::GetLightId<3>>,
                    Setter<&LightManager::SetLightId<3>>);
}

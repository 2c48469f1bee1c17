#pragma once
// LightManager: a Pivot that, once per frame, loads the render device's
// fixed-function light slots with the lights that matter most at its own
// position. Of every enabled light with the dynamic flag, the ambient lights
// are summed into device slot 6 (disabled when the sum is 0), and the others
// within their range are scored by their influence at the manager; the six
// best take device slots 0 to 5 (unused slots are disabled), and the four
// best are published in "light1" to "light4".
//
// Ambient colours add per channel with saturation, so two mid-grey lights
// give white rather than carrying one channel into the next.
//
// light1..light4 are weak references: a light destroyed between two updates
// reads as 0 there and is never reached through them. With several managers
// each overwrites the device slots in its own update, in tree order.
// Main thread only.
#include <array>

#include "core/ObjectRef.h"
#include "core/Types.h"
#include "scene/Pivot.h"

class Light;

class LightManager : public Pivot {
 public:
  static ClassType* ClassRecord;
  // Device slots the chosen lights fill, and the slot of the ambient sum.
  static constexpr int kLightSlots = 6;
  static constexpr int kPublishedLights = 4;
  static constexpr int kAmbientSlot = 6;

  LightManager() = default;
  ClassType* GetClass() const override;

  // Chooses the lights and loads the device (see above); without a render
  // device only light1..light4 change.
  void Update(float timeStep, int mode) override;

  float GetRadius() const { return radius; }
  void SetRadius(float value) { radius = value; }
  // light1..light4: the light's id, 0 when none or when it has been destroyed.
  template <int I>
  ObjectId GetLightId() const {
    return published[I].GetId();
  }
  // Holds the light with that id; anything but a live light empties the slot.
  template <int I>
  void SetLightId(ObjectId id) {
    Publish(I, id);
  }

 private:
  void Publish(int index, ObjectId id);

  float radius = 0.1f;
  std::array<ObjectRef, kPublishedLights> published{ObjectRef(this), ObjectRef(this), ObjectRef(this),
                                                    ObjectRef(this)};
};

// Registers class LightManager (after Pivot and Light): category "Lights".
void RegisterLightManagerClass();

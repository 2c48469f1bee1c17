#include "devicenodes/SoundReceiver.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/ScalarProperty.h"
#include "devicenodes/SoundNodeClass.h"
#include "devices/SoundDevice.h"

ClassType* SoundReceiver::ClassRecord = nullptr;

namespace {

SoundReceiver* g_current = nullptr;
int g_updateCount = 0;

}  // namespace

SoundReceiver::SoundReceiver() {
  if (GlobalSoundDevice) GlobalSoundDevice->SetMasterVolume(0.0f);
  TakeOver();
}

SoundReceiver::~SoundReceiver() {
  if (g_current == this) g_current = nullptr;
}

ClassType* SoundReceiver::GetClass() const { return ClassRecord; }

SoundReceiver* SoundReceiver::GetCurrent() { return g_current; }
int SoundReceiver::GetUpdateCount() { return g_updateCount; }

void SoundReceiver::ResetGlobals() {
  g_current = nullptr;
  g_updateCount = 0;
}

void SoundReceiver::TakeOver() {
  g_current = this;
  if (!ClassRecord) return;
  // Disabling calls back into the flag listener, which only acts on enabling.
  for (int i = 0; i < ClassRecord->GetNumInstances(); ++i) {
    auto* other = static_cast<SoundReceiver*>(ClassRecord->GetInstance(i));
    if (other && other != this && other->IsEnabled()) other->SetEnabled(false);
  }
}

void SoundReceiver::ReceiveSignal(const Signal&) {
  if (!IsEnabled()) SetEnabled(true);
  hasLastPos_ = false;
}

void SoundReceiver::SetVolume(float value) {
  volume_ = value;
  if (IsEnabled() && g_updateCount > 0 && GlobalSoundDevice) GlobalSoundDevice->SetMasterVolume(value);
}

void SoundReceiver::Update(float timeStep, int) {
  SoundDevice* device = GlobalSoundDevice;
  if (!device) return;
  const float3 position = GetWorldPos();
  if (!hasLastPos_) {
    lastPos_ = position;
    hasLastPos_ = true;
  }
  device->SetListenerPosition(position);
  device->SetListenerOrientation(GetWorldOrient());
  // A frame time of 0 (the first frame, a pause, the editor) gives no velocity.
  if (timeStep > 0.0f) device->SetListenerVelocity((position - lastPos_) / timeStep);
  lastPos_ = position;
  device->Update();
  if (g_updateCount == kSilentUpdates) device->SetMasterVolume(volume_);
  ++g_updateCount;
}

namespace {

void OnReceiverFlagsChanged(Entity* object, const void* oldValue, const void* newValue) {
  const bool was = IsEnabledFlagWord(oldValue), now = IsEnabledFlagWord(newValue);
  if (!was && now) static_cast<SoundReceiver*>(object)->TakeOver();
}

}  // namespace

void RegisterSoundReceiverClass() {
  if (SoundReceiver::ClassRecord) return;
  RegisterPivotClass();
  ClassType* type = MakeSoundNodeClass("SoundReceiver", Pivot::ClassRecord,
                                       [] { return static_cast<Entity*>(new SoundReceiver); },
                                       &SoundReceiver::ClassRecord);
  type->AddProperty("receiverflags:active", new BitfieldProperty, Getter<&SoundReceiver::GetReceiverFlags>,
                    Setter<&SoundReceiver::SetReceiverFlags>)
      ->SetDefault(uint32{1});
  type->AddProperty("volume", new FloatProperty, Getter<&SoundReceiver::GetVolume>,
                    Setter<&SoundReceiver::SetVolume>)
      ->SetDefault(1.0f);
  Node::FlagsProperty->AddChangeCallback(type, &OnReceiverFlagsChanged, NODE_ENABLED | NODE_PARENTS_ENABLED);
}

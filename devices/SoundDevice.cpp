#include "devices/SoundDevice.h"

#include "devices/DirectSoundDevice.h"

SoundDevice* GlobalSoundDevice = nullptr;

SoundDevice::SoundDevice() { GlobalSoundDevice = this; }
SoundDevice::~SoundDevice() {
  if (GlobalSoundDevice == this) GlobalSoundDevice = nullptr;
}

namespace {
SoundDeviceMaker g_soundDeviceMaker = nullptr;
}  // namespace

SoundDevice* CreateSoundDevice() { return g_soundDeviceMaker ? g_soundDeviceMaker() : new DirectSoundDevice; }

void SetSoundDeviceMaker(SoundDeviceMaker maker) { g_soundDeviceMaker = maker; }

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  if (!buffer || !GlobalSoundDevice) return;
  for (int i = 0; i < GlobalSoundDevice->GetNumBuffers(); ++i)
    if (GlobalSoundDevice->GetBuffer(i) == buffer) {
      GlobalSoundDevice->ReleaseBuffer(buffer);
      return;
    }
}

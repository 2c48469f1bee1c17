#include "devices/SoundDevice.h"

#include "devices/DirectSoundDevice.h"

SoundDevice* GlobalSoundDevice = nullptr;

SoundDevice::SoundDevice() { GlobalSoundDevice = this; }
SoundDevice::~SoundDevice() {
  if (GlobalSoundDevice == this) GlobalSoundDevice = nullptr;
}

SoundDevice* CreateSoundDevice() { return new DirectSoundDevice; }

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  if (!buffer || !GlobalSoundDevice) return;
  for (int i = 0; i < GlobalSoundDevice->GetNumBuffers(); ++i)
    if (GlobalSoundDevice->GetBuffer(i) == buffer) {
      GlobalSoundDevice->ReleaseBuffer(buffer);
      return;
    }
}

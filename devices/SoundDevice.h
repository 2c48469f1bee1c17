#pragma once
// The sound output as the engine drives it: one device (primary format, 3D
// listener, master volume), the sample buffers it owns, and the voices that
// play a buffer, each with its own volume, pitch, pan, play position and 3D
// parameters. 3D settings are deferred and committed once a frame by Update.
//
// Ownership: the device owns its buffers and a buffer owns its voices.
// ReleaseBuffer removes a buffer from the device and deletes it with its
// voices; the device's destructor deletes the buffers left. Samples cross the
// interface as signed values scaled to the full 32-bit range.
//
// One device exists for the run: constructing one makes it the global sound
// device, destroying it clears the global. Without one sound resources load
// nothing and sound nodes are silent.
// The operations keep the order of the interface. Main thread only.
#include <cstdint>

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class SoundBuffer;
class SoundVoice;

// States of a voice.
enum : int {
  VOICE_FINISHED = 1,
  VOICE_PLAYING = 2,
  VOICE_PAUSED = 3,
  VOICE_STOPPED = 4,
};

// Lock modes of a buffer.
enum : int {
  SOUND_UNLOCKED = 0,
  SOUND_LOCK_READ = 1,
  SOUND_LOCK_WRITE = 2,
};

// Buffer flag: positioned in 3D (honoured for mono buffers only).
constexpr uint32_t SOUND_BUFFER_3D = 1;

class SoundDevice {
 public:
  SoundDevice();
  virtual ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // flags bit 0: use a 3D listener. False with GetErrorText set; the device
  // stays usable as an object, without sound.
  virtual bool Init(uint32_t flags, void* window, int bits, int rate, int channels) = 0;
  virtual bool IsAvailable() = 0;
  virtual const char* GetName() = 0;
  virtual const char* GetErrorText() = 0;
  virtual uint32_t GetCaps() = 0;
  virtual int GetFreeBuffers() = 0;
  virtual void SetListenerPosition(const float3& position) = 0;
  virtual float3 GetListenerPosition() = 0;
  virtual void SetListenerOrientation(const quaternion& orientation) = 0;
  virtual quaternion GetListenerOrientation() = 0;
  virtual void SetListenerVelocity(const float3& velocity) = 0;
  virtual float3 GetListenerVelocity() = 0;
  virtual void StopAll() = 0;
  virtual void SetMasterVolume(float volume) = 0;
  // Disabling stops every voice first.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool IsEnabled() = 0;
  // Commits the deferred 3D settings.
  virtual bool Update() = 0;
  virtual int GetBits() = 0;
  virtual int GetRate() = 0;
  virtual int GetChannels() = 0;
  // A new, empty buffer kept in the device's list; never null.
  virtual SoundBuffer* CreateBuffer() = 0;
  // Removes the buffer from the device's list and deletes it with its voices.
  virtual void ReleaseBuffer(SoundBuffer* buffer) = 0;
  virtual int GetNumBuffers() = 0;
  virtual SoundBuffer* GetBuffer(int index) = 0;
};

class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;

  // PCM samples per channel, 8 or 16 bits; flags SOUND_BUFFER_3D. False with
  // the error text "Failed to create audio buffer".
  virtual bool Create(uint32_t flags, int samples, int bits, int rate, int channels) = 0;
  virtual bool IsAvailable() = 0;
  // SOUND_LOCK_READ or SOUND_LOCK_WRITE lock the whole buffer, SOUND_UNLOCKED
  // unlocks; false (mode kept) when that fails.
  virtual bool Lock(int mode) = 0;
  virtual int GetLockMode() = 0;
  // Copies GetSizeInBytes bytes from data, locking and unlocking by itself.
  virtual bool SetData(const void* data) = 0;
  // The locked bytes, or null.
  virtual void* GetData() = 0;
  // Sample index (counting every channel's sample) of a locked buffer, as a
  // signed value scaled to the full 32-bit range: 8-bit data stores
  // (value >> 24) + 128 (unsigned PCM), 16-bit data value >> 16 (signed PCM).
  // GetSample inverts it: (byte - 128) << 24, word << 16. Outside the samples
  // or on an unlocked buffer SetSample does nothing and GetSample gives 0.
  virtual void SetSample(int index, int32_t value) = 0;
  virtual int32_t GetSample(int index) = 0;
  // Refused while the buffer has a voice.
  virtual void SetFlags(uint32_t mask, uint32_t value) = 0;
  virtual uint32_t TestFlags(uint32_t mask) = 0;
  // A new voice of the buffer, already playing; null on failure.
  virtual SoundVoice* CreateVoice(int position, bool loop) = 0;
  virtual int GetNumVoices() = 0;
  virtual SoundVoice* GetVoice(int index) = 0;
  virtual int GetChannels() = 0;
  virtual int GetNumSamples() = 0;
  virtual int GetRate() = 0;
  virtual int GetBits() = 0;
  // (bits / 8) x samples x channels.
  virtual uint32_t GetSizeInBytes() = 0;
};

class SoundVoice {
 public:
  // Clears the registered holder: a voice deleted by its buffer (a sound
  // reload, ReleaseBuffer, the device's shutdown) leaves no dangling pointer.
  virtual ~SoundVoice() {
    if (holder_ && *holder_ == this) *holder_ = nullptr;
  }
  // Registers the one pointer that holds this voice (null: none).
  void SetHolder(SoundVoice** holder) { holder_ = holder; }

  virtual void Play(int position, bool loop) = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual int GetState() = 0;
  virtual void Set3DEnabled(bool enabled) = 0;
  virtual bool Is3DEnabled() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual float GetVolume() = 0;
  virtual void SetPitch(float pitch) = 0;
  virtual float GetPitch() = 0;
  virtual void SetPan(float pan) = 0;
  virtual float GetPan() = 0;
  virtual void SetPosition(const float3& position) = 0;
  virtual float3 GetPosition() = 0;
  virtual void SetConeOrientation(const float3& direction) = 0;
  virtual float3 GetConeOrientation() = 0;
  virtual void SetVelocity(const float3& velocity) = 0;
  virtual float3 GetVelocity() = 0;
  virtual void SetMaxDistance(float distance) = 0;
  virtual float GetMaxDistance() = 0;
  virtual void SetMinDistance(float distance) = 0;
  virtual float GetMinDistance() = 0;
  virtual void SetPlayPosition(int sample) = 0;
  virtual int GetPlayPosition() = 0;

 private:
  SoundVoice** holder_ = nullptr;
};

// The sound device of the run, or null.
extern SoundDevice* GlobalSoundDevice;

// Makes the sound device of this platform (on the default audio output),
// which becomes the global one. Never null: a machine without audio gets a
// device whose Init fails and which stays silent. With a maker installed,
// the maker makes it instead (tests that play a whole game hear it through a
// loopback output); null restores the default.
SoundDevice* CreateSoundDevice();
using SoundDeviceMaker = SoundDevice* (*)();
void SetSoundDeviceMaker(SoundDeviceMaker maker);

// Releases buffer through the global device when the device still lists it
// (a device destroyed first has deleted it already). Null does nothing.
void ReleaseSoundBuffer(SoundBuffer* buffer);

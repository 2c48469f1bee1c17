#pragma once
// The sound device of this platform, on the platform's audio output (OpenAL
// Soft): DirectSoundDevice owns the output, the listener and its buffers;
// a DirectSoundBuffer keeps its samples in memory (what a lock hands out) and
// uploads them to the output when a write lock is released; a
// DirectSoundVoice is one output source playing its buffer's samples.
//
// Levels stay in hundredths of a decibel (SoundLevels.h); a voice plays at
// the gain 10^(level / 2000). 3D voices attenuate by inverse distance clamped
// between their minimum and maximum distance and fall silent beyond the
// maximum. 3D settings of voices and listener wait for Update, which commits
// them to the output in one batch.
//
// Without an output (no device, no backend) Init fails with its error text
// logged, buffers still take and give samples, CreateVoice answers null: the
// game goes on silent.
#include <memory>
#include <vector>

#include "devices/SoundDevice.h"
#include "devices/SoundLevels.h"

namespace platform {
class AudioOutput;
}

class DirectSoundBuffer;
class DirectSoundVoice;

class DirectSoundDevice : public SoundDevice {
 public:
  enum class Output {
    Default,   // the system's default output, played in real time
    Loopback,  // mixes only when GetOutput()->RenderFrames asks (tests, offline)
  };
  // Capability bits.
  static constexpr uint32_t CAPS_CREATED = 1;
  static constexpr uint32_t CAPS_LISTENER_3D = 2;

  explicit DirectSoundDevice(Output output = Output::Default);
  ~DirectSoundDevice() override;

  bool Init(uint32_t flags, void* window, int bits, int rate, int channels) override;
  bool IsAvailable() override { return true; }
  const char* GetName() override { return "DirectSound"; }
  const char* GetErrorText() override { return errorText_; }
  uint32_t GetCaps() override { return caps_; }
  int GetFreeBuffers() override;
  void SetListenerPosition(const float3& position) override;
  float3 GetListenerPosition() override { return listenerPosition_; }
  void SetListenerOrientation(const quaternion& orientation) override;
  quaternion GetListenerOrientation() override;
  void SetListenerVelocity(const float3&) override {}
  float3 GetListenerVelocity() override { return float3(); }
  void StopAll() override;
  void SetMasterVolume(float volume) override;
  void SetEnabled(bool enabled) override;
  bool IsEnabled() override { return enabled_; }
  bool Update() override;
  int GetBits() override { return bits_; }
  int GetRate() override { return rate_; }
  int GetChannels() override { return channels_; }
  SoundBuffer* CreateBuffer() override;
  void ReleaseBuffer(SoundBuffer* buffer) override;
  int GetNumBuffers() override { return int(buffers_.size()); }
  SoundBuffer* GetBuffer(int index) override;

  // The open output, or null (before Init, or without sound).
  platform::AudioOutput* GetOutput() { return output_.get(); }
  void SetListenerDirty() { listenerDirty_ = true; }
  bool IsListenerDirty() const { return listenerDirty_; }
  // Voices of all buffers.
  int CountVoices() const;

 private:
  void ApplyMasterVolume();

  Output kind_;
  const char* errorText_ = "";
  int channels_ = 0, rate_ = 0, bits_ = 0;
  bool enabled_ = true;
  bool listenerDirty_ = false;
  uint32_t caps_ = 0;
  int masterLevel_ = SOUND_LEVEL_FULL;
  float3 listenerPosition_;
  float3 listenerFront_{0.0f, 0.0f, 1.0f};
  float3 listenerTop_{0.0f, 1.0f, 0.0f};
  std::unique_ptr<platform::AudioOutput> output_;
  std::vector<std::unique_ptr<DirectSoundBuffer>> buffers_;
};

class DirectSoundBuffer : public SoundBuffer {
 public:
  static constexpr uint32_t MAX_BYTES = 0x80000000u;

  explicit DirectSoundBuffer(DirectSoundDevice& device) : device_(device) {}
  ~DirectSoundBuffer() override;

  bool Create(uint32_t flags, int samples, int bits, int rate, int channels) override;
  bool IsAvailable() override { return true; }
  bool Lock(int mode) override;
  int GetLockMode() override { return lockMode_; }
  bool SetData(const void* data) override;
  void* GetData() override;
  void SetSample(int index, int32_t value) override;
  int32_t GetSample(int index) override;
  void SetFlags(uint32_t mask, uint32_t value) override;
  uint32_t TestFlags(uint32_t mask) override { return flags_ & mask; }
  SoundVoice* CreateVoice(int position, bool loop) override;
  int GetNumVoices() override { return int(voices_.size()); }
  SoundVoice* GetVoice(int index) override;
  int GetChannels() override { return channels_; }
  int GetNumSamples() override { return samples_; }
  int GetRate() override { return rate_; }
  int GetBits() override { return bits_; }
  uint32_t GetSizeInBytes() override { return uint32_t(bytes_.size()); }

  const char* GetErrorText() const { return errorText_; }
  // Mono and created with SOUND_BUFFER_3D: its voices are placed in 3D.
  bool Is3D() const { return is3D_; }
  DirectSoundDevice& GetDevice() { return device_; }
  // Deletes every voice (their holders are cleared).
  void DeleteVoices();
  // The voices, for the device's commit.
  const std::vector<DirectSoundVoice*>& Voices() const { return voices_; }

 private:
  friend class DirectSoundVoice;
  // Sends the samples to the output; voices are detached meanwhile and end
  // up stopped. False when there is no output or it refused the data.
  bool Upload();
  // Whether sample index lies inside the locked samples; logs the first miss.
  bool CanAccessSample(int index);

  DirectSoundDevice& device_;
  uint32_t alBuffer_ = 0;
  bool uploaded_ = false;
  std::vector<DirectSoundVoice*> voices_;  // owned
  int channels_ = 0, rate_ = 0, bits_ = 0, samples_ = 0;
  uint32_t flags_ = 0;
  int lockMode_ = SOUND_UNLOCKED;
  const char* errorText_ = "";
  bool is3D_ = false;
  bool warnedSampleAccess_ = false;
  std::vector<uint8_t> bytes_;
};

class DirectSoundVoice final : public SoundVoice {
 public:
  // Default 3D distances: full level within 1 unit, attenuated up to a
  // billion.
  static constexpr float DEFAULT_MIN_DISTANCE = 1.0f;
  static constexpr float DEFAULT_MAX_DISTANCE = 1e9f;

  DirectSoundVoice(DirectSoundBuffer& buffer, uint32_t source);
  ~DirectSoundVoice() override;

  void Play(int position, bool loop) override;
  void Pause() override;
  void Stop() override;
  int GetState() override;
  void Set3DEnabled(bool enabled) override;
  bool Is3DEnabled() override { return has3D_ && enabled3D_; }
  void SetVolume(float volume) override;
  float GetVolume() override;
  void SetPitch(float pitch) override;
  float GetPitch() override;
  void SetPan(float pan) override;
  float GetPan() override;
  void SetPosition(const float3& position) override;
  float3 GetPosition() override { return position_; }
  void SetConeOrientation(const float3& direction) override;
  float3 GetConeOrientation() override { return has3D_ ? cone_ : float3(0.0f, 0.0f, 1.0f); }
  void SetVelocity(const float3& velocity) override;
  float3 GetVelocity() override { return velocity_; }
  void SetMaxDistance(float distance) override;
  float GetMaxDistance() override { return maxDistance_; }
  void SetMinDistance(float distance) override;
  float GetMinDistance() override { return minDistance_; }
  void SetPlayPosition(int sample) override;
  int GetPlayPosition() override;

  int GetLevel() const { return level_; }
  int GetPanLevel() const { return panLevel_; }
  // Whether the last commit found the voice beyond its maximum distance.
  bool IsMuted() const { return muted_; }
  // Sends the deferred 3D settings to the output (inside the device's batch).
  void Commit3D(const float3& listenerPosition);
  // Re-attaches the source after the buffer's samples changed; it is stopped.
  void Reattach(uint32_t alBuffer);
  void Detach();

 private:
  platform::AudioOutput& Output() { return output_; }
  void ApplyGain();
  void ApplyPan();
  void Deferred3DChange();

  DirectSoundBuffer& buffer_;
  // The device's output, which outlives every voice (no voice is made
  // without one); kept here as every call goes to it.
  platform::AudioOutput& output_;
  uint32_t source_;
  bool has3D_;
  bool enabled3D_;
  bool applied3D_ = false;  // the source's placement: 3D, or head-relative
  bool muted_ = false;
  int state_ = VOICE_STOPPED;
  int savedPosition_ = -1;
  int level_ = SOUND_LEVEL_FULL;
  int panLevel_ = 0;
  uint32_t frequency_;
  float3 position_, velocity_;
  float3 cone_{0.0f, 0.0f, 1.0f};
  float minDistance_ = DEFAULT_MIN_DISTANCE;
  float maxDistance_ = DEFAULT_MAX_DISTANCE;
};

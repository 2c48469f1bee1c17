#pragma once
// A sound device for tests: buffers keep their bytes in memory and every
// buffer creation is logged, so tests see what reached the device. Voices and
// the listener are not modelled. refuseCreate makes the next buffers' Create
// fail, as a device out of buffers would.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devices/SoundDevice.h"
#include "devices/SoundSamples.h"

class RecordingSoundBuffer : public SoundBuffer {
 public:
  explicit RecordingSoundBuffer(bool refuse) : refuse_(refuse) {}

  bool Create(uint32_t flags, int samples, int bits, int rate, int channels) override {
    if (refuse_ || samples <= 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate <= 0)
      return false;
    flags_ = flags;
    samples_ = samples;
    bits_ = bits;
    rate_ = rate;
    channels_ = channels;
    bytes.assign(GetSizeInBytes(), bits == 8 ? 0x80 : 0);  // silence
    return true;
  }
  bool IsAvailable() override { return true; }
  bool Lock(int mode) override {
    lockMode_ = mode;
    return true;
  }
  int GetLockMode() override { return lockMode_; }
  bool SetData(const void* data) override {
    std::memcpy(bytes.data(), data, bytes.size());
    ++fills;
    return true;
  }
  void* GetData() override { return lockMode_ ? bytes.data() : nullptr; }
  // The device's sample conventions: 8-bit unsigned, 16-bit signed; only
  // inside the samples of a locked buffer.
  void SetSample(int index, int32_t value) override {
    if (Accessible(index)) StorePcmSample(bytes.data(), bits_, index, value);
  }
  int32_t GetSample(int index) override { return Accessible(index) ? LoadPcmSample(bytes.data(), bits_, index) : 0; }
  void SetFlags(uint32_t mask, uint32_t value) override { flags_ = (flags_ & ~mask) | (mask & value); }
  uint32_t TestFlags(uint32_t mask) override { return flags_ & mask; }
  SoundVoice* CreateVoice(int, bool) override { return nullptr; }
  int GetNumVoices() override { return 0; }
  SoundVoice* GetVoice(int) override { return nullptr; }
  int GetChannels() override { return channels_; }
  int GetNumSamples() override { return samples_; }
  int GetRate() override { return rate_; }
  int GetBits() override { return bits_; }
  uint32_t GetSizeInBytes() override { return uint32_t(bits_ / 8) * uint32_t(samples_) * uint32_t(channels_); }

  std::vector<uint8_t> bytes;
  int fills = 0;

 private:
  bool Accessible(int index) const { return lockMode_ != 0 && index >= 0 && index < samples_ * channels_; }

  bool refuse_;
  uint32_t flags_ = 0;
  int samples_ = 0, bits_ = 0, rate_ = 0, channels_ = 0;
  int lockMode_ = 0;
};

class RecordingSoundDevice : public SoundDevice {
 public:
  bool Init(uint32_t, void*, int, int, int) override { return true; }
  bool IsAvailable() override { return true; }
  const char* GetName() override { return "Recording"; }
  const char* GetErrorText() override { return ""; }
  uint32_t GetCaps() override { return 1; }
  int GetFreeBuffers() override { return 0; }
  void SetListenerPosition(const float3&) override {}
  float3 GetListenerPosition() override { return float3(); }
  void SetListenerOrientation(const quaternion&) override {}
  quaternion GetListenerOrientation() override { return quaternion(); }
  void SetListenerVelocity(const float3&) override {}
  float3 GetListenerVelocity() override { return float3(); }
  void StopAll() override {}
  void SetMasterVolume(float) override {}
  void SetEnabled(bool) override {}
  bool IsEnabled() override { return true; }
  bool Update() override { return true; }
  int GetBits() override { return 16; }
  int GetRate() override { return 22050; }
  int GetChannels() override { return 2; }
  SoundBuffer* CreateBuffer() override {
    buffers_.push_back(std::make_unique<RecordingSoundBuffer>(refuseCreate));
    ++created;
    return buffers_.back().get();
  }
  void ReleaseBuffer(SoundBuffer* buffer) override {
    auto found = std::find_if(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == buffer; });
    if (found != buffers_.end()) buffers_.erase(found);
    ++released;
  }
  int GetNumBuffers() override { return int(buffers_.size()); }
  SoundBuffer* GetBuffer(int index) override { return buffers_[size_t(index)].get(); }

  bool refuseCreate = false;
  int created = 0;
  int released = 0;

 private:
  std::vector<std::unique_ptr<RecordingSoundBuffer>> buffers_;
};

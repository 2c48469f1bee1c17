#include <cstring>

#include "core/Log.h"
#include "devices/DirectSoundDevice.h"
#include "devices/SoundSamples.h"
#include "platform/audio/AudioOutput.h"

namespace {

constexpr const char* kCreateFailedText = "Failed to create audio buffer";
constexpr const char* kVoiceFailedText = "Failed to duplicate sound buffer";

}  // namespace

DirectSoundBuffer::~DirectSoundBuffer() {
  DeleteVoices();
  if (alBuffer_ && device_.GetOutput()) device_.GetOutput()->DeleteBuffer(alBuffer_);
}

void DirectSoundBuffer::DeleteVoices() {
  // Each voice takes itself off the list as it goes.
  while (!voices_.empty()) delete voices_.back();
}

bool DirectSoundBuffer::Create(uint32_t flags, int samples, int bits, int rate, int channels) {
  uint64_t bytes =
      uint64_t(bits > 0 ? bits / 8 : 0) * uint64_t(samples > 0 ? samples : 0) * uint64_t(channels > 0 ? channels : 0);
  if (samples <= 0 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate <= 0 || bytes > MAX_BYTES) {
    errorText_ = kCreateFailedText;
    LogPrintfTo("error", "SoundBuffer::Create: %s (%d samples, %d bits, %d Hz, %d channels)", errorText_, samples, bits,
                rate, channels);
    return false;
  }
  DeleteVoices();
  samples_ = samples;
  bits_ = bits;
  rate_ = rate;
  channels_ = channels;
  flags_ = flags;
  is3D_ = (flags & SOUND_BUFFER_3D) && channels == 1;
  lockMode_ = SOUND_UNLOCKED;
  // Silence: unsigned 8-bit PCM rests at 128, signed 16-bit at 0.
  bytes_.assign(size_t(bytes), bits == 8 ? 0x80 : 0);
  uploaded_ = false;
  Upload();
  errorText_ = "";
  return true;
}

bool DirectSoundBuffer::Upload() {
  platform::AudioOutput* output = device_.GetOutput();
  if (!output || bytes_.empty()) return false;
  if (!alBuffer_) alBuffer_ = output->CreateBuffer();
  if (!alBuffer_) return false;
  for (DirectSoundVoice* voice : voices_) voice->Detach();
  uploaded_ = output->SetBufferData(alBuffer_, bytes_.data(), uint32_t(bytes_.size()), bits_, channels_, rate_);
  if (!uploaded_) LogPrintfTo("error", "SoundBuffer: the samples were refused (%s)", output->TakeError().c_str());
  for (DirectSoundVoice* voice : voices_) voice->Reattach(uploaded_ ? alBuffer_ : 0);
  return uploaded_;
}

bool DirectSoundBuffer::Lock(int mode) {
  if (mode == lockMode_) return true;
  if ((mode == SOUND_LOCK_READ || mode == SOUND_LOCK_WRITE) && bytes_.empty()) return false;
  bool written = lockMode_ == SOUND_LOCK_WRITE;
  lockMode_ = mode;
  if (mode == SOUND_UNLOCKED && written) Upload();
  return true;
}

bool DirectSoundBuffer::SetData(const void* data) {
  if (!data || !Lock(SOUND_LOCK_WRITE)) return false;
  std::memcpy(bytes_.data(), data, bytes_.size());
  return Lock(SOUND_UNLOCKED);
}

void* DirectSoundBuffer::GetData() {
  bool locked = lockMode_ == SOUND_LOCK_READ || lockMode_ == SOUND_LOCK_WRITE;
  return locked ? bytes_.data() : nullptr;
}

bool DirectSoundBuffer::CanAccessSample(int index) {
  bool locked = lockMode_ == SOUND_LOCK_READ || lockMode_ == SOUND_LOCK_WRITE;
  if (locked && index >= 0 && index < samples_ * channels_) return true;
  if (!warnedSampleAccess_) {
    warnedSampleAccess_ = true;
    LogPrintfTo("error", "SoundBuffer: sample %d is not accessible (%d samples, %s)", index, samples_ * channels_,
                locked ? "locked" : "not locked");
  }
  return false;
}

void DirectSoundBuffer::SetSample(int index, int32_t value) {
  if (CanAccessSample(index)) StorePcmSample(bytes_.data(), bits_, index, value);
}

int32_t DirectSoundBuffer::GetSample(int index) {
  return CanAccessSample(index) ? LoadPcmSample(bytes_.data(), bits_, index) : 0;
}

void DirectSoundBuffer::SetFlags(uint32_t mask, uint32_t value) {
  if (!voices_.empty()) return;
  flags_ = (flags_ & ~mask) | (mask & value);
  if (mask & SOUND_BUFFER_3D) device_.SetListenerDirty();
}

SoundVoice* DirectSoundBuffer::CreateVoice(int position, bool loop) {
  platform::AudioOutput* output = device_.GetOutput();
  if (!output || bytes_.empty() || (!uploaded_ && !Upload())) {
    errorText_ = kVoiceFailedText;
    return nullptr;
  }
  uint32_t source = output->CreateSource(alBuffer_);
  if (!source) {
    errorText_ = kVoiceFailedText;
    LogPrintfTo("error", "SoundBuffer::CreateVoice: %s (%s)", errorText_, output->TakeError().c_str());
    return nullptr;
  }
  auto* voice = new DirectSoundVoice(*this, source);
  voices_.push_back(voice);
  voice->Play(position, loop);
  return voice;
}

SoundVoice* DirectSoundBuffer::GetVoice(int index) {
  if (index < 0 || index >= int(voices_.size())) return nullptr;
  return voices_[size_t(index)];
}

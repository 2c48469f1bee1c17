#include "devices/DirectSoundDevice.h"

#include <algorithm>
#include <string>

#include "core/Log.h"
#include "core/math/Matrix4.h"
#include "platform/audio/AudioOutput.h"

namespace {

constexpr const char* kNoDeviceText =
    "Couldn't create DirectSound object. This application requires a DirectSound compatible sound card to run.";
constexpr const char* kInitFailedText = "Failed to init audio system.";
// Init flags bit: give the device a 3D listener.
constexpr uint32_t kInitListener3D = 1;

platform::AudioVector ToAudio(const float3& v) { return {v.x, v.y, v.z}; }

}  // namespace

DirectSoundDevice::DirectSoundDevice(Output output) : kind_(output) {}

DirectSoundDevice::~DirectSoundDevice() {
  StopAll();
  buffers_.clear();  // each buffer deletes its voices before the output closes
  output_.reset();
}

bool DirectSoundDevice::Init(uint32_t flags, void*, int bits, int rate, int channels) {
  caps_ = 0;
  if (!output_) {
    std::string detail;
    output_ = kind_ == Output::Loopback ? platform::AudioOutput::OpenLoopback(rate, channels, &detail)
                                        : platform::AudioOutput::OpenDefault(&detail);
    if (!output_) {
      errorText_ = kNoDeviceText;
      LogPrintfTo("error", "SoundDevice::Init: %s (%s); the game runs without sound", errorText_, detail.c_str());
      return false;
    }
    if (output_->IsSilentFallback())
      LogPrintf("SoundDevice::Init: no sound card or sound server answers; the game runs without sound");
  }
  if (bits <= 0 || rate <= 0 || channels <= 0) {
    errorText_ = kInitFailedText;
    LogPrintfTo("error", "SoundDevice::Init: %s (format %d bits, %d Hz, %d channels)", errorText_, bits, rate,
                channels);
    return false;
  }
  caps_ = CAPS_CREATED | ((flags & kInitListener3D) ? CAPS_LISTENER_3D : 0);
  channels_ = channels;
  rate_ = rate;
  bits_ = bits;
  masterLevel_ = SOUND_LEVEL_FULL;
  ApplyMasterVolume();
  listenerDirty_ = true;
  errorText_ = "";
  return true;
}

int DirectSoundDevice::GetFreeBuffers() {
  if (!output_) return 0;
  return std::max(0, output_->GetMaxSources() - CountVoices());
}

void DirectSoundDevice::SetListenerPosition(const float3& position) {
  listenerPosition_ = position;
  listenerDirty_ = true;
}

void DirectSoundDevice::SetListenerOrientation(const quaternion& orientation) {
  listenerFront_ = orientation.Rotate(float3(0.0f, 0.0f, 1.0f));
  listenerTop_ = orientation.Rotate(float3(0.0f, 1.0f, 0.0f));
  listenerDirty_ = true;
}

quaternion DirectSoundDevice::GetListenerOrientation() {
  // Rows of the rotation: the turned x, y and z axes.
  float3 side = listenerTop_.Cross(listenerFront_);
  const float rows[12] = {side.x,           side.y,           side.z,           0.0f,
                          listenerTop_.x,   listenerTop_.y,   listenerTop_.z,   0.0f,
                          listenerFront_.x, listenerFront_.y, listenerFront_.z, 0.0f};
  Matrix4 rotation;
  rotation.FromRotation(rows);
  return rotation.ToQuaternion();
}

void DirectSoundDevice::StopAll() {
  for (auto& buffer : buffers_)
    for (int i = 0; i < buffer->GetNumVoices(); ++i) buffer->GetVoice(i)->Stop();
}

void DirectSoundDevice::SetMasterVolume(float volume) {
  masterLevel_ = VolumeToLevel(volume);
  ApplyMasterVolume();
}

// A disabled device is muted as well as stopped, so that nothing started
// while it is off can be heard.
void DirectSoundDevice::ApplyMasterVolume() {
  if (output_) output_->SetListenerGain(enabled_ ? LevelToGain(masterLevel_) : 0.0f);
}

void DirectSoundDevice::SetEnabled(bool enabled) {
  if (!enabled) StopAll();
  enabled_ = enabled;
  ApplyMasterVolume();
}

bool DirectSoundDevice::Update() {
  if (!listenerDirty_ || !output_) return true;
  bool anyPlaying = false;
  for (auto& buffer : buffers_)
    for (size_t i = 0; i < buffer->Voices().size() && !anyPlaying; ++i)
      anyPlaying = buffer->Voices()[i]->GetState() == VOICE_PLAYING;
  if (!anyPlaying) return true;

  output_->BeginBatch();
  output_->SetListener(ToAudio(listenerPosition_), platform::AudioVector{}, ToAudio(listenerFront_),
                       ToAudio(listenerTop_));
  for (auto& buffer : buffers_)
    for (DirectSoundVoice* voice : buffer->Voices()) voice->Commit3D(listenerPosition_);
  bool committed = output_->CommitBatch();
  if (!committed) LogPrintfTo("error", "SoundDevice::Update: %s", output_->TakeError().c_str());
  listenerDirty_ = false;
  return committed;
}

SoundBuffer* DirectSoundDevice::CreateBuffer() {
  buffers_.push_back(std::make_unique<DirectSoundBuffer>(*this));
  return buffers_.back().get();
}

void DirectSoundDevice::ReleaseBuffer(SoundBuffer* buffer) {
  auto found = std::find_if(buffers_.begin(), buffers_.end(), [&](const auto& b) { return b.get() == buffer; });
  if (found != buffers_.end()) buffers_.erase(found);
}

SoundBuffer* DirectSoundDevice::GetBuffer(int index) {
  if (index < 0 || index >= int(buffers_.size())) return nullptr;
  return buffers_[size_t(index)].get();
}

int DirectSoundDevice::CountVoices() const {
  int count = 0;
  for (const auto& buffer : buffers_) count += buffer->GetNumVoices();
  return count;
}

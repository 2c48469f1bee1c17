#include <algorithm>
#include <cmath>
#include <numbers>

#include "devices/DirectSoundDevice.h"
#include "platform/audio/AudioOutput.h"

namespace {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;
// Where a stereo source's channels sit when centred: 30 degrees either side.
constexpr float kStereoSpread = std::numbers::pi_v<float> / 6.0f;

// The angle of a pan level on the arc from hard left (-pi/2) to hard right.
float PanAngle(int panLevel) { return float(panLevel) / float(SOUND_PAN_RIGHT) * kQuarterTurn; }

}  // namespace

DirectSoundVoice::DirectSoundVoice(DirectSoundBuffer& buffer, uint32_t source)
    : buffer_(buffer),
      output_(*buffer.GetDevice().GetOutput()),
      source_(source),
      has3D_(buffer.Is3D()),
      enabled3D_(buffer.Is3D() && buffer.TestFlags(SOUND_BUFFER_3D)),
      frequency_(uint32_t(buffer.GetRate())) {
  // A 3D voice starts where a new 3D source is: at the world's origin.
  if (enabled3D_) {
    Output().SetSpatial(source_, platform::AudioVector{}, platform::AudioVector{}, platform::AudioVector{0, 0, 1},
                        minDistance_, maxDistance_);
    applied3D_ = true;
  }
  ApplyPan();
  ApplyGain();
}

DirectSoundVoice::~DirectSoundVoice() {
  auto& voices = buffer_.voices_;
  voices.erase(std::remove(voices.begin(), voices.end(), this), voices.end());
  Output().DeleteSource(source_);
}

void DirectSoundVoice::Play(int, bool loop) {
  Output().Play(source_, loop);
  state_ = VOICE_PLAYING;
  savedPosition_ = -1;
}

void DirectSoundVoice::Pause() {
  savedPosition_ = Output().GetSampleOffset(source_);
  Output().Pause(source_);
  state_ = VOICE_PAUSED;
}

void DirectSoundVoice::Stop() {
  Output().Stop(source_);
  savedPosition_ = -1;
  state_ = VOICE_STOPPED;
}

int DirectSoundVoice::GetState() {
  if (state_ == VOICE_PLAYING && !Output().IsPlaying(source_)) state_ = VOICE_FINISHED;
  return state_;
}

void DirectSoundVoice::Deferred3DChange() { buffer_.GetDevice().SetListenerDirty(); }

void DirectSoundVoice::Set3DEnabled(bool enabled) {
  if (!has3D_) return;
  enabled3D_ = enabled;
  Deferred3DChange();
}

void DirectSoundVoice::SetVolume(float volume) {
  level_ = VolumeToLevel(volume);
  ApplyGain();
}

float DirectSoundVoice::GetVolume() { return LevelToVolume(level_); }

void DirectSoundVoice::ApplyGain() { Output().SetGain(source_, muted_ ? 0.0f : LevelToGain(level_)); }

void DirectSoundVoice::SetPitch(float pitch) {
  int rate = buffer_.GetRate();
  uint32_t frequency = PitchToFrequency(pitch, rate);
  frequency_ = frequency == SOUND_FREQUENCY_ORIGINAL ? uint32_t(rate) : frequency;
  Output().SetPitch(source_, float(frequency_) / float(rate));
}

float DirectSoundVoice::GetPitch() { return float(frequency_) / float(buffer_.GetRate()); }

void DirectSoundVoice::SetPan(float pan) {
  if (Is3DEnabled()) return;
  panLevel_ = PanToLevel(pan);
  ApplyPan();
}

float DirectSoundVoice::GetPan() { return Is3DEnabled() ? 0.0f : float(panLevel_) / float(SOUND_PAN_RIGHT); }

// A mono voice sits on the arc in front of the listener's head; a stereo
// voice turns both its channels, each held within the frontal half circle.
void DirectSoundVoice::ApplyPan() {
  if (applied3D_) return;
  float angle = PanAngle(panLevel_);
  if (buffer_.GetChannels() == 1) {
    Output().SetHeadRelative(source_, platform::AudioVector{std::sin(angle), 0.0f, std::cos(angle)});
  } else {
    auto clampAngle = [](float a) { return std::clamp(a, -kQuarterTurn, kQuarterTurn); };
    Output().SetStereoAngles(source_, clampAngle(kStereoSpread - angle), clampAngle(-kStereoSpread - angle));
  }
}

void DirectSoundVoice::SetPosition(const float3& position) {
  if (!has3D_) return;
  position_ = position;
  Deferred3DChange();
}

void DirectSoundVoice::SetConeOrientation(const float3& direction) {
  if (!has3D_) return;
  cone_ = direction;
  Deferred3DChange();
}

void DirectSoundVoice::SetVelocity(const float3& velocity) {
  if (!has3D_) return;
  velocity_ = velocity;
  Deferred3DChange();
}

void DirectSoundVoice::SetMaxDistance(float distance) {
  if (!has3D_) return;
  maxDistance_ = distance;
  Deferred3DChange();
}

void DirectSoundVoice::SetMinDistance(float distance) {
  if (!has3D_) return;
  minDistance_ = distance;
  Deferred3DChange();
}

void DirectSoundVoice::Commit3D(const float3& listenerPosition) {
  if (!has3D_) return;
  bool wasMuted = muted_;
  applied3D_ = enabled3D_;
  if (enabled3D_) {
    Output().SetSpatial(source_, platform::AudioVector{position_.x, position_.y, position_.z},
                        platform::AudioVector{velocity_.x, velocity_.y, velocity_.z},
                        platform::AudioVector{cone_.x, cone_.y, cone_.z}, minDistance_, maxDistance_);
    muted_ = (position_ - listenerPosition).Length() > maxDistance_;
  } else {
    muted_ = false;
    ApplyPan();
  }
  if (muted_ != wasMuted) ApplyGain();
}

void DirectSoundVoice::SetPlayPosition(int sample) {
  int last = std::max(0, buffer_.GetNumSamples() - 1);
  savedPosition_ = std::clamp(sample, 0, last);
  Output().SetSampleOffset(source_, savedPosition_);
}

int DirectSoundVoice::GetPlayPosition() {
  platform::AudioOutput& output = Output();
  if (output.IsPlaying(source_) || output.IsPaused(source_)) savedPosition_ = output.GetSampleOffset(source_);
  return std::max(savedPosition_, 0);
}

void DirectSoundVoice::Detach() {
  Output().Stop(source_);
  Output().SetSourceBuffer(source_, 0);
}

void DirectSoundVoice::Reattach(uint32_t alBuffer) {
  Output().SetSourceBuffer(source_, alBuffer);
  if (state_ == VOICE_PLAYING || state_ == VOICE_PAUSED) state_ = VOICE_STOPPED;
  savedPosition_ = -1;
}

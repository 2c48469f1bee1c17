#pragma once
// SoundEmitter (category "Sfx"): a placed sound source that plays one sound
// resource in 2D or 3D through the global sound device; without a device it
// is silent. Inputs "play" and "stop", output "done" (1.0 when a non-looping
// sound has ended by itself).
//
// The emitter owns its voice and registers itself as the voice's holder, so a
// sound reload, the buffer's release or the device's shutdown (which delete
// the voice) leave the pointer null instead of dangling.
//
// The playing flag is the designer's intent: it survives a disabled node
// (the sound starts when the node is enabled) and a pause of a looping sound
// by disabling. Only loop, 3d, playing and doppler have an effect.
//
// "progress" is the play cursor as a fraction of the sound: read back each
// frame while playing, and setting it moves the cursor (clamped to 0..1; an
// empty sound is at 0). Velocities for doppler come from the movement over
// the frame time and are not set for a frame time of 0 or less.
#include "core/ObjectRef.h"
#include "core/math/Vector.h"
#include "scene/Pivot.h"

class ClassType;
class Property;
class SoundResource;
class SoundVoice;

// Bits of "soundflags".
enum : uint32 {
  SOUND_LOOP = 1,
  SOUND_STREAM = 2,
  SOUND_3D = 4,
  SOUND_FADEOUT = 8,
  SOUND_SELFDESTRUCT = 16,
  SOUND_PLAYING = 32,
  SOUND_REVERSE = 64,
  SOUND_DOPPLER = 128,
};

class SoundEmitter : public Pivot {
 public:
  static ClassType* ClassRecord;
  static Property* PanProperty;
  static Property* MinRangeProperty;
  static Property* MaxRangeProperty;
  static Property* SoundFlagsProperty;
  // Annotation colours of the selected emitter's range circles.
  static constexpr uint32 kMinRangeColour = 0xFFFFFF00;
  static constexpr uint32 kMaxRangeColour = 0xFFFF8000;

  SoundEmitter() = default;
  // Deletes the voice, releases the sound, empties the output.
  ~SoundEmitter() override;

  ClassType* GetClass() const override;
  int GetPropertyEditMode(Property* property) override;
  void Update(float timeStep, int mode) override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 2; }
  int GetNumOutputs() override { return 1; }
  const char* GetInputName(int pin) override;
  const char* GetOutputName(int pin) override;
  ObjectRef GetOutputTarget(int pin) override;
  void SetOutputTarget(int pin, const ObjectRef& target) override;

  // Editor commands and script methods.
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying();
  // The event "start": plays when enabled, flagged as playing and silent.
  void OnStart();
  // Told by the node-flag listener when the node's enabled state changes.
  void OnEnabledChanged(bool enabled);

  // Properties.
  float GetVolume() const { return volume_; }
  void SetVolume(float value);
  float GetPitch() const { return pitch_; }
  void SetPitch(float value);
  float GetPan() const { return pan_; }
  void SetPan(float value);
  float GetMinRange() const { return minRange_; }
  void SetMinRange(float value);
  float GetMaxRange() const { return maxRange_; }
  void SetMaxRange(float value);
  float GetProgress() const { return progress_; }
  void SetProgress(float value);
  uint32 GetSoundFlags() const { return soundFlags_; }
  void SetSoundFlags(uint32 value);
  bool HasSoundFlag(uint32 bit) const { return (soundFlags_ & bit) != 0; }
  // The sound's file name relative to the resource folder, "" without one.
  const char* GetSoundFile() const;
  void SetSoundFile(const char* name);
  ObjectId GetDoneTargetId() const { return done_.GetId(); }
  void SetDoneTargetId(ObjectId id) { done_.Set(id); }

  SoundResource* GetSound() const { return sound_; }
  SoundVoice* GetVoice() const { return voice_; }

 private:
  // Channels of the sound's buffer, 0 without one.
  int SoundChannels() const;
  int SoundSamples() const;
  void ApplyDistances();
  void DeleteVoice();
  // Steps of the per-frame update.
  void FollowPlayback();
  void Place(float timeStep);

  float volume_ = 1.0f;
  float pitch_ = 1.0f;
  float pan_ = 0.0f;
  float minRange_ = 10.0f;
  float maxRange_ = 200.0f;
  float progress_ = 0.0f;
  uint32 soundFlags_ = SOUND_3D;
  SoundResource* sound_ = nullptr;
  SoundVoice* voice_ = nullptr;
  ObjectRef done_{this};
  float3 lastPos_{0.0f, 0.0f, 0.0f};  // (0, 0, 0): none known
};

void RegisterSoundEmitterClass();

#include "devicenodes/SoundEmitter.h"

#include <algorithm>
#include <cmath>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/FloatProperty.h"
#include "core/Log.h"
#include "core/RefProperty.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "devicenodes/SoundNodeClass.h"
#include "devices/SoundDevice.h"
#include "resources/SoundResource.h"
#include "scene/NamedEvents.h"
#include "scene/RenderServices.h"

ClassType* SoundEmitter::ClassRecord = nullptr;
Property* SoundEmitter::PanProperty = nullptr;
Property* SoundEmitter::MinRangeProperty = nullptr;
Property* SoundEmitter::MaxRangeProperty = nullptr;
Property* SoundEmitter::SoundFlagsProperty = nullptr;

namespace {

enum : int { INPUT_PLAY = 0, INPUT_STOP = 1 };
constexpr int OUTPUT_DONE = 0;
// The value sent on "done".
constexpr float kDoneValue = 1.0f;
// Editor edit modes: 0 shows a property read-only, -1 the default widget.
constexpr int kEditReadOnly = 0;
constexpr int kEditDefault = -1;

const float3 kNoPosition{0.0f, 0.0f, 0.0f};

}  // namespace

SoundEmitter::~SoundEmitter() {
  DeleteVoice();
  ReleaseResource(sound_);
  sound_ = nullptr;
  done_.Set(0);
}

ClassType* SoundEmitter::GetClass() const { return ClassRecord; }

const char* SoundEmitter::GetInputName(int pin) {
  return pin == INPUT_PLAY ? "play" : pin == INPUT_STOP ? "stop" : "";
}

const char* SoundEmitter::GetOutputName(int pin) { return pin == OUTPUT_DONE ? "done" : ""; }

ObjectRef SoundEmitter::GetOutputTarget(int pin) {
  return pin == OUTPUT_DONE ? ObjectRef::FromId(done_.GetId()) : ObjectRef();
}

void SoundEmitter::SetOutputTarget(int pin, const ObjectRef& target) {
  if (pin == OUTPUT_DONE) done_.Set(target.GetId());
}

void SoundEmitter::ReceiveSignal(const Signal& signal) {
  switch (IdSuffix(signal.target.GetId())) {
    case INPUT_PLAY: Play(); break;
    case INPUT_STOP: Stop(); break;
    default: break;
  }
}

int SoundEmitter::GetPropertyEditMode(Property* property) {
  if (property && property == PanProperty) return HasSoundFlag(SOUND_3D) ? kEditReadOnly : kEditDefault;
  if (property && (property == MinRangeProperty || property == MaxRangeProperty))
    return HasSoundFlag(SOUND_3D) ? kEditDefault : kEditReadOnly;
  if (property && property == SoundFlagsProperty) {
    uint32 selectable = SOUND_LOOP | SOUND_PLAYING;
    if (SoundChannels() == 1) selectable |= SOUND_3D;
    if (HasSoundFlag(SOUND_3D)) selectable |= SOUND_DOPPLER;
    return int(selectable);
  }
  return Pivot::GetPropertyEditMode(property);
}

// --- sound ---------------------------------------------------------------------------

int SoundEmitter::SoundChannels() const {
  SoundBuffer* buffer = sound_ ? sound_->GetBuffer() : nullptr;
  return buffer ? buffer->GetChannels() : 0;
}

int SoundEmitter::SoundSamples() const {
  SoundBuffer* buffer = sound_ ? sound_->GetBuffer() : nullptr;
  return buffer ? buffer->GetNumSamples() : 0;
}

void SoundEmitter::DeleteVoice() {
  if (!voice_) return;
  SoundVoice* voice = voice_;
  voice_ = nullptr;
  voice->SetHolder(nullptr);
  delete voice;
}

void SoundEmitter::ApplyDistances() {
  voice_->SetMinDistance(minRange_);
  voice_->SetMaxDistance(maxRange_);
}

void SoundEmitter::Play() {
  if (!sound_) return;
  if (!IsEnabled()) {
    soundFlags_ |= SOUND_PLAYING;
    return;
  }
  const bool loop = HasSoundFlag(SOUND_LOOP);
  if (!voice_) {
    SoundBuffer* buffer = sound_->GetBuffer();
    voice_ = buffer ? buffer->CreateVoice(0, loop) : nullptr;
    if (voice_) {
      voice_->SetHolder(&voice_);
      voice_->Set3DEnabled(HasSoundFlag(SOUND_3D));
      voice_->SetPosition(GetWorldPos());
      voice_->SetVelocity(float3(0.0f, 0.0f, 0.0f));
      ApplyDistances();
      voice_->SetPan(pan_);
      voice_->SetPitch(pitch_);
      voice_->SetVolume(volume_);
    }
    progress_ = 0.0f;
  } else {
    if (voice_->GetState() == VOICE_PLAYING || progress_ >= 1.0f) progress_ = 0.0f;
    voice_->Play(0, loop);
  }
  soundFlags_ |= SOUND_PLAYING;
}

void SoundEmitter::Stop() {
  if (voice_) {
    voice_->Stop();
    voice_->SetVelocity(float3(0.0f, 0.0f, 0.0f));
  }
  soundFlags_ &= ~uint32(SOUND_PLAYING);
  progress_ = 0.0f;
  lastPos_ = kNoPosition;
}

void SoundEmitter::Pause() {
  if (voice_ && voice_->GetState() == VOICE_PLAYING) voice_->Pause();
  soundFlags_ &= ~uint32(SOUND_PLAYING);
}

bool SoundEmitter::IsPlaying() { return voice_ && voice_->GetState() == VOICE_PLAYING; }

void SoundEmitter::OnStart() {
  if (IsEnabled() && HasSoundFlag(SOUND_PLAYING) && !IsPlaying()) Play();
}

void SoundEmitter::OnEnabledChanged(bool enabled) {
  if (!HasSoundFlag(SOUND_PLAYING)) return;
  if (enabled) {
    if (!IsPlaying()) Play();
    return;
  }
  if (!IsPlaying()) return;
  if (HasSoundFlag(SOUND_LOOP)) {
    voice_->Pause();  // the playing flag stays: enabling plays it again
  } else {
    Stop();
  }
}

// --- per-frame update ------------------------------------------------------------------

void SoundEmitter::Update(float timeStep, int) {
  if (HasFlag(NODE_SELECTED)) {
    const float3 centre = GetWorldPos();
    GetRenderServices().DrawAnnotationCircle(centre, minRange_, kMinRangeColour);
    GetRenderServices().DrawAnnotationCircle(centre, maxRange_, kMaxRangeColour);
  }
  if (!sound_ || !voice_ || !HasSoundFlag(SOUND_PLAYING)) {
    Place(timeStep);
    return;
  }
  FollowPlayback();
  if (!HasSoundFlag(SOUND_PLAYING)) return;
  Place(timeStep);
}

void SoundEmitter::FollowPlayback() {
  const int samples = SoundSamples();
  progress_ = samples > 0 ? float(uint32(voice_->GetPlayPosition())) / float(uint32(samples)) : 0.0f;
  if (!IsEnabled()) return;
  const int state = voice_->GetState();
  if (state == VOICE_PLAYING) return;
  soundFlags_ &= ~uint32(SOUND_PLAYING);
  // Designers wire "done" to what follows a one-shot; a loop never ends by itself.
  if (state == VOICE_FINISHED && !HasSoundFlag(SOUND_LOOP))
    SendSignal(ObjectRef(this), ObjectRef::FromId(done_.GetId()), this, kDoneValue);
}

void SoundEmitter::Place(float timeStep) {
  if (!voice_ || !HasSoundFlag(SOUND_3D) || voice_->GetState() != VOICE_PLAYING) return;
  const float3 position = GetWorldPos();
  voice_->SetPosition(position);
  // A frame time of 0 (the first frame, a pause, the editor) gives no velocity.
  if (HasSoundFlag(SOUND_DOPPLER) && !(lastPos_ == kNoPosition) && timeStep > 0.0f)
    voice_->SetVelocity((position - lastPos_) / timeStep);
  lastPos_ = position;
}

// --- properties ------------------------------------------------------------------------

void SoundEmitter::SetVolume(float value) {
  volume_ = value;
  if (voice_) voice_->SetVolume(value);
}

void SoundEmitter::SetPitch(float value) {
  pitch_ = value;
  if (voice_) voice_->SetPitch(value);
}

void SoundEmitter::SetPan(float value) {
  pan_ = value;
  if (voice_) voice_->SetPan(value);
}

void SoundEmitter::SetMinRange(float value) {
  minRange_ = value;
  if (voice_) ApplyDistances();
}

void SoundEmitter::SetMaxRange(float value) {
  maxRange_ = value;
  if (voice_) ApplyDistances();
}

void SoundEmitter::SetProgress(float value) {
  // Outside 0..1 the cursor would land past the sound; NaN starts it.
  progress_ = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  if (!voice_) return;
  const int samples = SoundSamples();
  voice_->SetPlayPosition(samples > 0 ? int(float(samples) * progress_) : 0);
}

void SoundEmitter::SetSoundFlags(uint32 value) {
  if (!sound_) {
    soundFlags_ = value;
    return;
  }
  if ((value & SOUND_3D) && !HasSoundFlag(SOUND_3D) && SoundChannels() > 1) {
    LogErrorAt("system", int(GetId()), "3d mode is not available on stereo sounds.");
    value &= ~uint32(SOUND_3D);
  }
  const uint32 changed = soundFlags_ ^ value;
  if (voice_) {
    if (changed & SOUND_3D) voice_->Set3DEnabled((value & SOUND_3D) != 0);
    if (changed & SOUND_PLAYING) {
      soundFlags_ = value;
      if (value & SOUND_PLAYING)
        Play();
      else
        Stop();
    }
  }
  soundFlags_ = value;
}

const char* SoundEmitter::GetSoundFile() const {
  if (!sound_) return "";
  FileSystem* fileSystem = FileSystem::Get();
  return fileSystem ? fileSystem->StripBasePath(sound_->GetPath()) : sound_->GetPath();
}

void SoundEmitter::SetSoundFile(const char* name) {
  SoundResource* next = (name && *name) ? GetSoundResource(name) : nullptr;
  if (next == sound_) {
    ReleaseResource(next);
    return;
  }
  DeleteVoice();
  ReleaseResource(sound_);
  sound_ = next;
  if (SoundChannels() > 1) SetSoundFlags(soundFlags_ & ~uint32(SOUND_3D));
  if (HasSoundFlag(SOUND_PLAYING)) Play();
  SendEvent("propertychange", this, true);
}

// --- registration ----------------------------------------------------------------------

namespace {

void OnNodeFlagsChanged(Entity* object, const void* oldValue, const void* newValue) {
  const bool was = IsEnabledFlagWord(oldValue), now = IsEnabledFlagWord(newValue);
  if (was != now) static_cast<SoundEmitter*>(object)->OnEnabledChanged(now);
}

}  // namespace

void RegisterSoundEmitterClass() {
  if (SoundEmitter::ClassRecord) return;
  RegisterPivotClass();
  ClassType* type = MakeSoundNodeClass("SoundEmitter", Pivot::ClassRecord,
                                       [] { return static_cast<Entity*>(new SoundEmitter); },
                                       &SoundEmitter::ClassRecord);
  type->SetCleanupHook([] {
    SoundEmitter::PanProperty = SoundEmitter::MinRangeProperty = SoundEmitter::MaxRangeProperty = nullptr;
    SoundEmitter::SoundFlagsProperty = nullptr;
  });
  type->AddProperty("volume:0.0,1.0", new FloatProperty, Getter<&SoundEmitter::GetVolume>,
                    Setter<&SoundEmitter::SetVolume>)
      ->SetDefault(1.0f);
  type->AddProperty("pitch:0.0,,,0.001", new FloatProperty, Getter<&SoundEmitter::GetPitch>,
                    Setter<&SoundEmitter::SetPitch>)
      ->SetDefault(1.0f);
  SoundEmitter::PanProperty = type->AddProperty("pan:-1.0,1.0", new FloatProperty, Getter<&SoundEmitter::GetPan>,
                                                Setter<&SoundEmitter::SetPan>);
  SoundEmitter::PanProperty->SetDefault(0.0f);
  SoundEmitter::MinRangeProperty = type->AddProperty("minrange:0.0,,,0.01", new FloatProperty,
                                                     Getter<&SoundEmitter::GetMinRange>,
                                                     Setter<&SoundEmitter::SetMinRange>);
  SoundEmitter::MinRangeProperty->SetDefault(10.0f);
  SoundEmitter::MaxRangeProperty = type->AddProperty("maxrange:0.0,,,0.01", new FloatProperty,
                                                     Getter<&SoundEmitter::GetMaxRange>,
                                                     Setter<&SoundEmitter::SetMaxRange>);
  SoundEmitter::MaxRangeProperty->SetDefault(200.0f);
  type->AddProperty("progress:0.0,1.0", new FloatProperty, Getter<&SoundEmitter::GetProgress>,
                    Setter<&SoundEmitter::SetProgress>)
      ->SetDefault(0.0f);
  SoundEmitter::SoundFlagsProperty =
      type->AddProperty("soundflags:loop,stream,3d,fadeout,selfdestruct,playing,reverse,doppler",
                        new BitfieldProperty, Getter<&SoundEmitter::GetSoundFlags>,
                        Setter<&SoundEmitter::SetSoundFlags>);
  SoundEmitter::SoundFlagsProperty->SetDefault(uint32{SOUND_3D});
  type->AddProperty("soundfile:wav", new ResourceProperty, Getter<&SoundEmitter::GetSoundFile>,
                    Setter<&SoundEmitter::SetSoundFile>);
  // The wiring of "done", so that it is saved with the scene.
  type->AddProperty("signaldone:signal", new RefProperty(PT_CLASS_REF + Node::ClassRecord->GetClassIndex()),
                    Getter<&SoundEmitter::GetDoneTargetId>, Setter<&SoundEmitter::SetDoneTargetId>);

  constexpr uint32 kEditorCommand = FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK;
  type->AddMethod("Play()", Native<&SoundEmitter::Play>, kEditorCommand);
  type->AddMethod("Pause()", Native<&SoundEmitter::Pause>, kEditorCommand);
  type->AddMethod("Stop()", Native<&SoundEmitter::Stop>, kEditorCommand);
  type->AddMethod("IsPlaying():bool", Native<&SoundEmitter::IsPlaying>, FUNCTION_METHOD);
  type->AddMethod("start()", Native<&SoundEmitter::OnStart>, FUNCTION_HANDLER);
  SubscribeClassToEvent("start", type);
  Node::FlagsProperty->AddChangeCallback(type, &OnNodeFlagsChanged, NODE_ENABLED | NODE_PARENTS_ENABLED);
}

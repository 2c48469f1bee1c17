#include "platform/audio/AudioOutput.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace platform {

namespace {

// OpenAL's listener looks down -z; the engine looks down +z.
void ToOpenAl(const AudioVector& v, ALfloat out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = -v.z;
}

bool g_libraryMessagesShown = false;

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Whether anything could play sound: a sound server's socket or a sound card
// the kernel lists.
bool AnySoundServerOrCard() {
  if (std::getenv("PULSE_SERVER")) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
    if (FileExists(std::string(runtime) + "/pulse/native") || FileExists(std::string(runtime) + "/pipewire-0"))
      return true;
  std::ifstream cards("/proc/asound/cards");
  if (!cards) return false;
  std::stringstream text;
  text << cards.rdbuf();
  return !text.str().empty() && text.str().find("no soundcards") == std::string::npos;
}

// Whether the user configured the library: its variables or a configuration
// file of the user's own (the system-wide file is the distribution's).
bool UserConfiguredLibrary() {
  if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF")) return true;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    config = std::string(xdg) + "/alsoft.conf";
  else if (const char* home = std::getenv("HOME"))
    config = std::string(home) + "/.config/alsoft.conf";
  const char* home = std::getenv("HOME");
  return (!config.empty() && FileExists(config)) || (home && FileExists(std::string(home) + "/.alsoftrc"));
}

std::string AlcErrorText(ALCdevice* device, const char* what) {
  const ALCchar* text = alcGetString(device, alcGetError(device));
  return std::string(what) + (text ? std::string(" (") + text + ")" : std::string());
}

}  // namespace

struct AudioOutput::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  bool silentFallback = false;
  int rate = 0;
  int channels = 2;
  std::string firstError;
  int errorCount = 0;
  int errorsAtBatch = 0;

  ~Impl() {
    if (context) {
      if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }

  void Select() const {
    if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }
  // Every mixing and distance setting the engine relies on, set once per context.
  bool Finish(const ALCint* attributes, std::string* error) {
    context = alcCreateContext(device, attributes);
    if (!context || !alcMakeContextCurrent(context)) {
      *error = AlcErrorText(device, "no audio context");
      return false;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    ALCint mixRate = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &mixRate);
    if (mixRate > 0) rate = mixRate;
    alGetError();
    return true;
  }
  ALint State(ALuint source) {
    Select();
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    Check();
    return state;
  }
  // Keeps the first error text until TakeError; true when the last calls succeeded.
  bool Check() {
    ALenum error = alGetError();
    if (error == AL_NO_ERROR) return true;
    ++errorCount;
    if (firstError.empty()) {
      const ALchar* text = alGetString(error);
      firstError = text ? text : "OpenAL error";
    }
    return false;
  }
};

AudioOutput::AudioOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioOutput::~AudioOutput() = default;

void ShowAudioLibraryMessages(bool shown) { g_libraryMessagesShown = shown; }

std::unique_ptr<AudioOutput> AudioOutput::OpenDefault(std::string* error) {
  auto impl = std::make_unique<Impl>();
  // The library reads its variables once, when first called: set here, before
  // any device opens.
  if (!g_libraryMessagesShown) {
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    if (!UserConfiguredLibrary() && !AnySoundServerOrCard()) {
      setenv("ALSOFT_DRIVERS", "null", 0);
      impl->silentFallback = true;
    }
  }
  impl->device = alcOpenDevice(nullptr);
  if (!impl->device) {
    *error = "no audio output device";
    return nullptr;
  }
  if (!impl->Finish(nullptr, error)) return nullptr;
  return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(impl)));
}

std::unique_ptr<AudioOutput> AudioOutput::OpenLoopback(int rate, int channels, std::string* error) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    *error = "the audio library has no loopback device";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->loopback = true;
  impl->rate = rate;
  impl->channels = channels;
  impl->device = alcLoopbackOpenDeviceSOFT(nullptr);
  ALCenum layout = channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT;
  if (!impl->device || (channels != 1 && channels != 2) ||
      !alcIsRenderFormatSupportedSOFT(impl->device, rate, layout, ALC_FLOAT_SOFT)) {
    *error = "loopback format refused";
    return nullptr;
  }
  // Plain panning and no limiter: what is rendered is exactly the mix.
  // clang-format off
  const ALCint attributes[] = {
      ALC_FORMAT_CHANNELS_SOFT, layout,
      ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
      ALC_FREQUENCY, rate,
      ALC_HRTF_SOFT, ALC_FALSE,
      ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE,
      0};
  // clang-format on
  if (!impl->Finish(attributes, error)) return nullptr;
  return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(impl)));
}

bool AudioOutput::IsLoopback() const { return impl_->loopback; }
bool AudioOutput::IsSilentFallback() const { return impl_->silentFallback; }
int AudioOutput::GetRate() const { return impl_->rate; }
int AudioOutput::GetChannels() const { return impl_->channels; }

const char* AudioOutput::GetDeviceName() const {
  const ALCchar* name = alcGetString(impl_->device, ALC_DEVICE_SPECIFIER);
  return name ? name : "";
}

int AudioOutput::GetMaxSources() const {
  ALCint mono = 0, stereo = 0;
  alcGetIntegerv(impl_->device, ALC_MONO_SOURCES, 1, &mono);
  alcGetIntegerv(impl_->device, ALC_STEREO_SOURCES, 1, &stereo);
  return mono + stereo;
}

void AudioOutput::RenderFrames(float* out, int frames) {
  if (!impl_->loopback || frames <= 0) return;
  impl_->Select();
  alcRenderSamplesSOFT(impl_->device, out, frames);
}

uint32_t AudioOutput::CreateBuffer() {
  impl_->Select();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  return impl_->Check() ? buffer : 0;
}

void AudioOutput::DeleteBuffer(uint32_t buffer) {
  if (!buffer) return;
  impl_->Select();
  ALuint id = buffer;
  alDeleteBuffers(1, &id);
  impl_->Check();
}

bool AudioOutput::SetBufferData(uint32_t buffer, const void* data, uint32_t bytes, int bits, int channels, int rate) {
  ALenum format = 0;
  if (bits == 8) format = channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8;
  if (bits == 16) format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  if (!format || (channels != 1 && channels != 2) || rate <= 0 || bytes > 0x7FFFFFFFu) return false;
  impl_->Select();
  impl_->Check();
  alBufferData(buffer, format, data, ALsizei(bytes), rate);
  return impl_->Check();
}

uint32_t AudioOutput::CreateSource(uint32_t buffer) {
  impl_->Select();
  impl_->Check();
  ALuint source = 0;
  alGenSources(1, &source);
  if (!impl_->Check()) return 0;
  alSourcei(source, AL_BUFFER, ALint(buffer));
  SetHeadRelative(source, AudioVector{});
  if (!impl_->Check()) {
    alDeleteSources(1, &source);
    return 0;
  }
  return source;
}

void AudioOutput::DeleteSource(uint32_t source) {
  if (!source) return;
  impl_->Select();
  ALuint id = source;
  alSourceStop(id);
  alDeleteSources(1, &id);
  impl_->Check();
}

void AudioOutput::SetSourceBuffer(uint32_t source, uint32_t buffer) {
  impl_->Select();
  alSourcei(source, AL_BUFFER, ALint(buffer));
  impl_->Check();
}

void AudioOutput::Play(uint32_t source, bool loop) {
  impl_->Select();
  alSourceRewind(source);
  alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
  impl_->Check();
}

void AudioOutput::Pause(uint32_t source) {
  impl_->Select();
  alSourcePause(source);
  impl_->Check();
}

void AudioOutput::Stop(uint32_t source) {
  impl_->Select();
  alSourceStop(source);
  impl_->Check();
}

bool AudioOutput::IsPlaying(uint32_t source) { return impl_->State(source) == AL_PLAYING; }
bool AudioOutput::IsPaused(uint32_t source) { return impl_->State(source) == AL_PAUSED; }

int AudioOutput::GetSampleOffset(uint32_t source) {
  impl_->Select();
  ALint offset = 0;
  alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
  impl_->Check();
  return offset;
}

void AudioOutput::SetSampleOffset(uint32_t source, int sample) {
  impl_->Select();
  alSourcei(source, AL_SAMPLE_OFFSET, sample);
  impl_->Check();
}

void AudioOutput::SetGain(uint32_t source, float gain) {
  impl_->Select();
  alSourcef(source, AL_GAIN, gain);
  impl_->Check();
}

void AudioOutput::SetPitch(uint32_t source, float pitch) {
  impl_->Select();
  alSourcef(source, AL_PITCH, pitch);
  impl_->Check();
}

void AudioOutput::SetHeadRelative(uint32_t source, const AudioVector& position) {
  impl_->Select();
  ALfloat at[3];
  ToOpenAl(position, at);
  const ALfloat zero[3] = {0.0f, 0.0f, 0.0f};
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcefv(source, AL_POSITION, at);
  alSourcefv(source, AL_VELOCITY, zero);
  impl_->Check();
}

void AudioOutput::SetStereoAngles(uint32_t source, float left, float right) {
  impl_->Select();
  const ALfloat angles[2] = {left, right};
  alSourcefv(source, AL_STEREO_ANGLES, angles);
  impl_->Check();
}

void AudioOutput::SetSpatial(uint32_t source, const AudioVector& position, const AudioVector& velocity,
                             const AudioVector& direction, float referenceDistance, float maxDistance) {
  impl_->Select();
  ALfloat at[3], speed[3], facing[3];
  ToOpenAl(position, at);
  ToOpenAl(velocity, speed);
  ToOpenAl(direction, facing);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
  alSourcef(source, AL_ROLLOFF_FACTOR, 1.0f);
  alSourcefv(source, AL_POSITION, at);
  alSourcefv(source, AL_VELOCITY, speed);
  alSourcefv(source, AL_DIRECTION, facing);
  alSourcef(source, AL_REFERENCE_DISTANCE, referenceDistance);
  alSourcef(source, AL_MAX_DISTANCE, maxDistance);
  impl_->Check();
}

void AudioOutput::SetListenerGain(float gain) {
  impl_->Select();
  alListenerf(AL_GAIN, gain);
  impl_->Check();
}

void AudioOutput::SetListener(const AudioVector& position, const AudioVector& velocity, const AudioVector& front,
                              const AudioVector& up) {
  impl_->Select();
  ALfloat at[3], speed[3], orientation[6];
  ToOpenAl(position, at);
  ToOpenAl(velocity, speed);
  ToOpenAl(front, orientation);
  ToOpenAl(up, orientation + 3);
  alListenerfv(AL_POSITION, at);
  alListenerfv(AL_VELOCITY, speed);
  alListenerfv(AL_ORIENTATION, orientation);
  impl_->Check();
}

void AudioOutput::BeginBatch() {
  impl_->Select();
  impl_->Check();
  impl_->errorsAtBatch = impl_->errorCount;
  alDeferUpdatesSOFT();
}

bool AudioOutput::CommitBatch() {
  impl_->Select();
  impl_->Check();
  alProcessUpdatesSOFT();
  impl_->Check();
  return impl_->errorCount == impl_->errorsAtBatch;
}

std::string AudioOutput::TakeError() {
  if (impl_->context) {
    impl_->Select();
    impl_->Check();
  }
  std::string text;
  text.swap(impl_->firstError);
  return text;
}

}  // namespace platform

#pragma once
// The sound output of the platform, over OpenAL Soft: one output with its
// context, the sample buffers and the sources that play them, and the
// listener. Nothing above platform/ sees an OpenAL header; buffers and sources
// travel as plain ids (0 is never a valid one).
//
// Coordinates given here are the engine's left-handed ones (x right, y up,
// z forward); the output mirrors z for OpenAL's right-handed space.
//
// Two kinds of output: the system's default device, played in real time, and
// a loopback device that mixes nothing until RenderFrames asks for frames, so
// tests hear exactly what would have been played. Errors never throw: a failed
// call leaves its text for TakeError. One output is current at a time; every
// call selects its own context first. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct AudioVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Whether the sound library's own messages (and those of the system's sound
// layer below it) reach standard error; off unless the user asked for the log.
void ShowAudioLibraryMessages(bool shown);

class AudioOutput {
 public:
  // The default output device; null with *error set when there is none (no
  // backend, no device). While the library's messages are off, its log level
  // is set to none, and where no sound card and no sound server exist its
  // silent null driver is chosen before the device opens (so the system's
  // sound layer is not asked and prints nothing); the user's own variables
  // and configuration files win.
  static std::unique_ptr<AudioOutput> OpenDefault(std::string* error);
  // A loopback output mixing interleaved float frames at rate Hz with 1 or 2
  // channels. Null with *error set when the format is refused.
  static std::unique_ptr<AudioOutput> OpenLoopback(int rate, int channels, std::string* error);

  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  bool IsLoopback() const;
  // True when OpenDefault chose the silent null driver: nothing is heard.
  bool IsSilentFallback() const;
  // The mixing rate and output channels of the device.
  int GetRate() const;
  int GetChannels() const;
  const char* GetDeviceName() const;
  // How many sources may exist at once.
  int GetMaxSources() const;
  // Loopback only: mixes frames x channels floats into out.
  void RenderFrames(float* out, int frames);

  // Buffers: PCM, 8-bit unsigned or 16-bit signed, 1 or 2 channels.
  uint32_t CreateBuffer();
  void DeleteBuffer(uint32_t buffer);
  bool SetBufferData(uint32_t buffer, const void* data, uint32_t bytes, int bits, int channels, int rate);

  // Sources. A new source plays buffer (0: none) head-relative at the
  // listener, without distance attenuation.
  uint32_t CreateSource(uint32_t buffer);
  void DeleteSource(uint32_t source);
  void SetSourceBuffer(uint32_t source, uint32_t buffer);
  // Plays from the start.
  void Play(uint32_t source, bool loop);
  void Pause(uint32_t source);
  void Stop(uint32_t source);
  bool IsPlaying(uint32_t source);
  bool IsPaused(uint32_t source);
  // Sample frame of the buffer under the play cursor.
  int GetSampleOffset(uint32_t source);
  void SetSampleOffset(uint32_t source, int sample);
  void SetGain(uint32_t source, float gain);
  void SetPitch(uint32_t source, float pitch);
  // Placed relative to the listener's head, not attenuated by distance
  // (a 2D voice). position is in the listener's engine frame.
  void SetHeadRelative(uint32_t source, const AudioVector& position);
  // Angles in radians of a stereo source's left and right channel,
  // counter-clockwise from straight ahead (+pi/6 and -pi/6 by default).
  void SetStereoAngles(uint32_t source, float left, float right);
  // Placed in the world with inverse-distance attenuation clamped between
  // reference and maximum distance (a 3D voice).
  void SetSpatial(uint32_t source, const AudioVector& position, const AudioVector& velocity,
                  const AudioVector& direction, float referenceDistance, float maxDistance);

  void SetListenerGain(float gain);
  // front and up as unit vectors in engine coordinates.
  void SetListener(const AudioVector& position, const AudioVector& velocity, const AudioVector& front,
                   const AudioVector& up);

  // Changes made between BeginBatch and CommitBatch reach the mixer together.
  // CommitBatch is false when any of them failed.
  void BeginBatch();
  bool CommitBatch();

  // The text of the first OpenAL error since the last call, "" when none.
  std::string TakeError();

 private:
  struct Impl;
  explicit AudioOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

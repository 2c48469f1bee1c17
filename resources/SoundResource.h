#pragma once
// SoundResource: a sound sample in one buffer of the sound device, read from a
// WAV file (our own reader) or an Ogg Vorbis file (libvorbisfile). Sound
// nodes play voices of the buffer.
//
// States: RESOURCE_LOADED with no buffer when there is no sound device or no
// name; RESOURCE_CONTENT_SET when the file filled the buffer;
// RESOURCE_LOAD_ERROR or RESOURCE_FILE_MISSING with the placeholder buffer (a
// short buzz), so a sound node finds a buffer whenever a device exists. A
// reload releases the old buffer first, which ends its voices. The kind has
// no script class of its own.
#include "resources/ResourceRef.h"

class SoundBuffer;

class SoundResource : public ResourceRef {
 public:
  SoundResource(const char* name, const char* options);
  ~SoundResource() override;

  void Load() override;
  // The placeholder buffer: 1024 8-bit samples at 8192 Hz, silent but for a
  // sawtooth from sample 33 to 255. Nothing without a sound device.
  void CreateDefaultContent() override;
  uint32_t GetMemoryUsage() override;

  SoundBuffer* GetBuffer() const { return buffer_; }

 private:
  void ReleaseBuffer();
  // A new buffer of that layout filled with samples; false (logged, no
  // buffer) when the device cannot make it.
  bool FillNewBuffer(uint32_t flags, int samples, int bits, int rate, int channels, const void* data);
  void Fail(uint32_t state);
  void LoadWavFile();
  void LoadOggFile();

  SoundBuffer* buffer_ = nullptr;
};

// The sound of that name through the one get-or-create sequence (shared,
// loaded, or a placeholder in state RESOURCE_FILE_MISSING); null for an empty
// name. The caller owns one reference.
SoundResource* GetSoundResource(const char* name);

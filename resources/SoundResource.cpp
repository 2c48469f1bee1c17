#include "resources/SoundResource.h"

#include <strings.h>

#include <memory>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "devices/SoundDevice.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"
#include "resources/WavFile.h"

// The decoder's code comes from the stb library, not from this file.
#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace {

constexpr int kPlaceholderSamples = 1024;

}  // namespace

SoundResource::SoundResource(const char* name, const char* options) : ResourceRef(name, options) { Load(); }

SoundResource::~SoundResource() { ReleaseBuffer(); }

void SoundResource::ReleaseBuffer() {
  ReleaseSoundBuffer(buffer_);
  buffer_ = nullptr;
}

uint32_t SoundResource::GetMemoryUsage() { return buffer_ ? buffer_->GetSizeInBytes() : 0; }

bool SoundResource::FillNewBuffer(uint32_t flags, int samples, int bits, int rate, int channels, const void* data) {
  SoundBuffer* made = GlobalSoundDevice->CreateBuffer();
  if (!made->Create(flags, samples, bits, rate, channels)) {
    LogPrintf("Sound '%s': the sound device refused a buffer of %d samples (%d bits, %d Hz, %d channels)",
              GetPath(), samples, bits, rate, channels);
    GlobalSoundDevice->ReleaseBuffer(made);
    return false;
  }
  buffer_ = made;
  if (data) buffer_->Fill(data);
  return true;
}

void SoundResource::CreateDefaultContent() {
  if (!GlobalSoundDevice) return;
  ReleaseBuffer();
  if (!FillNewBuffer(0, kPlaceholderSamples, 8, 8192, 1, nullptr)) return;
  buffer_->Lock(SOUND_LOCK_WRITE);
  for (int i = 0; i < kPlaceholderSamples; ++i) {
    int level = (i >= 33 && i <= 255) ? 64 + 8 * ((i + 8) % 16) : 128;
    // 8-bit buffers store (value >> 24) + 128.
    buffer_->SetSample(i, int32_t(uint32_t(level - 128) << 24));
  }
  buffer_->Lock(SOUND_UNLOCKED);
}

void SoundResource::Fail(uint32_t state) {
  CreateDefaultContent();
  SetState(state);
}

void SoundResource::Load() {
  ReleaseBuffer();
  const char* path = GetPath();
  if (!path || !*path) {
    SetState(RESOURCE_LOADED);
    CreateDefaultContent();
    return;
  }
  FileSystem* fileSystem = GetFileSystem();
  if (!fileSystem || !fileSystem->Exists(path)) {
    // A sound that stays missing is reported once, not at every reload.
    if (GetState() != RESOURCE_FILE_MISSING) ReportMissingResource(path);
    Fail(RESOURCE_FILE_MISSING);
    return;
  }
  SetState(RESOURCE_LOADED);
  StoreFileTime();
  if (!GlobalSoundDevice) return;
  if (HasFileExtension(path, "wav")) {
    LoadWavFile();
  } else if (HasFileExtension(path, "ogg")) {
    LoadOggFile();
  } else if (HasFileExtension(path, "mp3")) {
    LogPrintf("Mp3 files are not supported in this version");
    Fail(RESOURCE_LOAD_ERROR);
  } else {
    LogPrintf("Unknown sound format: '%s'", path);
    Fail(RESOURCE_LOAD_ERROR);
  }
}

void SoundResource::LoadWavFile() {
  SoundSample sample;
  if (sample.LoadWav(GetPath()) != WAV_OK) {
    LogPrintf("Invalid wav file: '%s'", GetPath());
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  if (sample.fileChannels > sample.channels)
    LogPrintf("Sound '%s': %d channels, the first %d are kept", GetPath(), sample.fileChannels, sample.channels);
  if (!FillNewBuffer(SOUND_BUFFER_3D, sample.sampleCount, sample.bytesPerSample * 8, sample.sampleRate,
                     sample.channels, sample.data.data())) {
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  SetState(RESOURCE_CONTENT_SET);
}

void SoundResource::LoadOggFile() {
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  int size = reader ? reader->GetSize() : 0;
  std::vector<unsigned char> bytes(size_t(size > 0 ? size : 0));
  if (!reader || size <= 0 || reader->Read(bytes.data(), size) != size) {
    LogPrintf("Error while loading ogg file '%s': the file could not be read", GetPath());
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  int error = 0;
  stb_vorbis* stream = stb_vorbis_open_memory(bytes.data(), size, &error, nullptr);
  if (!stream) {
    LogPrintf("Error while loading ogg file '%s': error code %d", GetPath(), error);
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  const stb_vorbis_info info = stb_vorbis_get_info(stream);
  // Decoding from the stream already open saves setting the codebooks up a
  // second time, which costs as much as decoding a short sound.
  const int channels = info.channels;
  std::vector<short> decoded(size_t(channels) * 4096 * 2);
  size_t used = 0;
  int samples = 0;
  for (;;) {
    int frame = stb_vorbis_get_frame_short_interleaved(stream, channels, decoded.data() + used,
                                                       int(decoded.size() - used));
    if (frame <= 0) break;
    samples += frame;
    used += size_t(frame) * size_t(channels);
    if (decoded.size() - used < size_t(channels) * 4096) decoded.resize(decoded.size() * 2);
  }
  stb_vorbis_close(stream);
  // A stream that decodes to nothing is as bad as one that does not open.
  if (samples <= 0) {
    LogPrintf("Error while loading ogg file '%s': error code %d", GetPath(), int(VORBIS_invalid_stream));
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  if (!FillNewBuffer(SOUND_BUFFER_3D, samples, 16, int(info.sample_rate), channels, decoded.data())) {
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  SetState(RESOURCE_CONTENT_SET);
}

SoundResource* GetSoundResource(const char* name) { return GetResource<SoundResource>(name, nullptr); }

#include "resources/SoundResource.h"

#include <strings.h>

#include <memory>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "devices/SoundDevice.h"
#include "resources/OggFile.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"
#include "resources/WavFile.h"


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
  if (data) buffer_->SetData(data);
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
  std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
  if (!reader || size <= 0 || reader->Read(bytes.data(), size) != size) {
    LogPrintf("Error while loading ogg file '%s': the file could not be read", GetPath());
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  OggSound decoded;
  int error = DecodeOgg(bytes.data(), bytes.size(), GetPath(), decoded);
  // A stream that decodes to nothing is as bad as one that does not open.
  if (error != 0) {
    LogPrintf("Error while loading ogg file '%s': error code %d", GetPath(), error);
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  if (!FillNewBuffer(SOUND_BUFFER_3D, decoded.samples, 16, decoded.rate, decoded.channels, decoded.data.data())) {
    Fail(RESOURCE_LOAD_ERROR);
    return;
  }
  SetState(RESOURCE_CONTENT_SET);
}

SoundResource* GetSoundResource(const char* name) { return GetResource<SoundResource>(name, nullptr); }

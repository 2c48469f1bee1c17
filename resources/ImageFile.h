#pragma once
// Texture files through the codec list, apart from any device texture.
//
// ReadImageFile is the file side of decoding a texture: the codec chosen by
// the path's extension (without regard to case), the whole file read into
// memory and measured. The device side creates a texture of that format, locks
// it and hands its pixel writer to ImageFile::Load.
//
// SaveImageFile is the file side of saving one: the first codec that saves the
// path's extension writes width x height pixels from source to a new file. The
// device side locks the texture before calling it, so a texture that cannot
// be read never touches the file.
#include <string>
#include <vector>

#include "resources/ImageCodec.h"

struct ImageFile {
  ImageCodec* codec = nullptr;  // one of the codec list
  std::vector<uint8> bytes;     // the whole file
  TextureFormat format;

  // Hands every pixel to the callback (ImageCodec::Load on the file's bytes).
  bool Load(void* user, ImagePixelCallback pixel) {
    return codec->Load(bytes.data(), int(bytes.size()), user, pixel);
  }
};

// False with error "Unknown format" when no codec reads the extension, or
// "Invalid texture" when the file cannot be read or its format has a zero width,
// height or depth.
bool ReadImageFile(const char* path, ImageFile& image, std::string& error);

// False when no codec saves the extension, a side is not 1 to kMaxImageSide,
// the file cannot be opened, or any write or the close fails; the file is then
// left as it was.
bool SaveImageFile(const char* path, int width, int height, void* user, ImageSourceCallback source);

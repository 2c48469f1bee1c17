#pragma once
// Texture files to and from device textures: the device side of the image
// codecs (resources/ImageFile.h).
//
// DecodeTexture makes a new device texture from a file. Files of an extension
// the device texture reads itself (GetNativeTextureExtension: "dds") go to
// DeviceTexture::LoadDDS; every other extension goes through the codec list:
// the file is read and measured, a texture of that size is created, locked for
// writing and filled by the codec. A failure deletes the texture and answers
// null with one of the error texts "Unknown format", "Invalid texture",
// "Failed to create texture", "Load error", or the device texture's own error
// for a native file.
//
// SaveTextureToFile writes a rectangle of a device texture through the first
// codec that saves the path's extension; false when none does, the texture
// cannot be locked for reading, or the file cannot be written whole (the old
// file then stays). Main thread only; both need the current render device.
#include <string>

class DeviceTexture;

// `format` is the engine format code, `kind` the device texture kind, `usage`
// its flags; the texture has one level.
DeviceTexture* DecodeTexture(const char* path, int format, int kind, unsigned usage, std::string& error);

bool SaveTextureToFile(const char* path, DeviceTexture* texture, int x, int y, int width, int height);

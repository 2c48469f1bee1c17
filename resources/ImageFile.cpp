#include "resources/ImageFile.h"

#include <algorithm>

#include "core/FileReader.h"
#include "core/FileSystem.h"
#include "core/FileWriter.h"
#include "core/Log.h"
#include "core/PathHelpers.h"

bool ReadImageFile(const char* path, ImageFile& image, std::string& error) {
  image = ImageFile();
  image.codec = FindImageCodec(GetFileExtension(path).c_str(), false);
  if (!image.codec) {
    error = "Unknown format";
    return false;
  }
  FileReader reader;
  if (!reader.Open(path, true)) {
    error = "Invalid texture";
    return false;
  }
  int size = reader.GetSize();
  image.bytes.resize(size_t(std::max(size, 0)));
  if (reader.Read(image.bytes.data(), size) != size) {
    LogPrintf("ReadImageFile: %s could not be read whole", path);
    error = "Invalid texture";
    return false;
  }
  image.format = image.codec->GetTextureFormat(image.bytes.data(), size);
  if (image.format.width == 0 || image.format.height == 0 || image.format.bits == 0) {
    error = "Invalid texture";
    return false;
  }
  return true;
}

bool SaveImageFile(const char* path, int width, int height, void* user, ImageSourceCallback source) {
  ImageCodec* codec = FindImageCodec(GetFileExtension(path).c_str(), true);
  if (!codec) return false;
  // Refused before the file is opened: a writer closed with nothing written
  // would replace the file with an empty one.
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
    LogPrintf("SaveImageFile: unusable image size %d x %d for %s", width, height, path);
    return false;
  }
  FileWriter writer;
  if (!writer.Open(path, WRITE_BINARY)) return false;
  int written = codec->Save(&writer, width, height, 24, 0, user, source);
  // A writer that failed never replaces the file, so the old one stays whole.
  if (written <= 0 || writer.HasFailed() || !writer.Close()) {
    LogPrintf("SaveImageFile: %s was not saved", path);
    return false;
  }
  return true;
}

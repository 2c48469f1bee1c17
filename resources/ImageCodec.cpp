#include "resources/ImageCodec.h"

#include <strings.h>

#include "resources/BmpCodec.h"
#include "resources/JpgCodec.h"
#include "resources/PngCodec.h"

void StoreImagePixel(int x, int y, uint32 colour, void* user) {
  ImagePixelRows* rows = static_cast<ImagePixelRows*>(user);
  if (x < 0 || y < 0 || x >= rows->width || y >= rows->height) return;
  rows->Row(y)[x] = colour;
}

ImagePixelRows* FindPixelRows(ImagePixelCallback pixel, void* user, int width, int height) {
  if (pixel != StoreImagePixel) return nullptr;
  ImagePixelRows* rows = static_cast<ImagePixelRows*>(user);
  bool fits = rows->width >= width && rows->height >= height && rows->pitch >= int64(width) * 4;
  return fits ? rows : nullptr;
}

int ImageCodec::Save(WriterStream* stream, int width, int height, int bits, int reserved, void* user,
                     ImageSourceCallback source) {
  (void)stream;
  (void)width;
  (void)height;
  (void)bits;
  (void)reserved;
  (void)user;
  (void)source;
  return 0;
}

namespace {

// Never destroyed: codecs stay usable until ReleaseImageCodecs, whatever
// runs at exit.
std::vector<ImageCodec*>& CodecList() {
  static std::vector<ImageCodec*>* codecs = new std::vector<ImageCodec*>;
  return *codecs;
}

}  // namespace

const std::vector<ImageCodec*>& GetImageCodecs() {
  std::vector<ImageCodec*>& codecs = CodecList();
  // The order is the order of the extension look-up.
  if (codecs.empty()) codecs = {new BmpCodec, new PngCodec, new JpgCodec};
  return codecs;
}

void ReleaseImageCodecs() {
  std::vector<ImageCodec*>& codecs = CodecList();
  for (ImageCodec* codec : codecs) codec->Release();
  codecs.clear();
}

ImageCodec* FindImageCodec(const char* extension, bool forSaving) {
  for (ImageCodec* codec : GetImageCodecs())
    if (strcasecmp(codec->GetExtension(), extension) == 0 && (!forSaving || codec->CanSave())) return codec;
  return nullptr;
}

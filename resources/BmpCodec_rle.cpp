// Run-length encoded bitmaps (4 and 8 bits per palette index).
//
// The stream is a list of two-byte codes: a count above 0 repeats the next
// byte's index (RLE4: its two nibbles alternately, high first); a count of 0 is
// an escape: 0 end of line, 1 end of bitmap, 2 delta (dx, dy follow), 3 and
// above an absolute run of that many indices padded to a 16-bit boundary.
// Decoding starts at the bottom-left pixel. Every run must stay inside its
// row, every index inside the palette, every read inside the data, and the
// data must end with its end-of-bitmap code; anything else refuses the file.
#include "core/Log.h"
#include "resources/BmpCodec.h"

namespace {

// Reads bytes off the pixel data; every read is checked by the caller first.
struct RunReader {
  const uint8* bytes;
  uint64 size;
  uint64 position = 0;

  uint64 Left() const { return size - position; }
  uint8 Next() { return bytes[position++]; }
};

// Walks the image in the order the codes write it.
struct RunWriter {
  int width;
  int height;
  int x = 0;
  int y;
  const uint32* palette;
  uint32 paletteCount;
  void* user;
  ImagePixelCallback pixel;

  // count more pixels fit in the current row.
  bool RowHolds(uint64 count) const { return y >= 0 && uint64(x) + count <= uint64(width); }
  bool Put(uint32 index) {
    if (index >= paletteCount) {
      LogPrintf("BmpCodec::Load: palette index %u at (%d, %d) is past the %u entries", index, x, y, paletteCount);
      return false;
    }
    pixel(x++, y, palette[index], user);
    return true;
  }
};

bool Refuse(const char* cause, const RunWriter& at) {
  LogPrintf("BmpCodec::Load: %s at (%d, %d)", cause, at.x, at.y);
  return false;
}

}  // namespace

bool BmpCodec::LoadRunLength(const PixelData& data, bool fourBit) const {
  RunReader in{data.bytes, data.size};
  RunWriter out{infoHeader_.width, infoHeader_.height, 0,    infoHeader_.height - 1,
                data.palette,      data.paletteCount,  data.user, data.pixel};
  for (;;) {
    if (in.Left() < 2) return Refuse("the run-length data ends before its end-of-bitmap code", out);
    uint32 count = in.Next();
    uint32 value = in.Next();
    if (count > 0) {
      // Encoded run: one index (RLE8) or two alternating nibbles (RLE4).
      if (!out.RowHolds(count)) return Refuse("a run goes past the end of the row", out);
      for (uint32 i = 0; i < count; ++i) {
        uint32 index = !fourBit ? value : (i & 1) ? (value & 15) : (value >> 4);
        if (!out.Put(index)) return false;
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        if (out.y < 0) return Refuse("an end of line goes below the last row", out);
        out.x = 0;
        --out.y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta: the skipped pixels take palette entry 0
        if (in.Left() < 2) return Refuse("a delta is cut off", out);
        int dx = in.Next();
        int dy = in.Next();
        int targetX = out.x + dx;
        int targetY = out.y - dy;
        if (targetX > out.width || targetY < 0) return Refuse("a delta moves past the image", out);
        int64 skipped = int64(dy) * out.width + dx;
        for (int64 i = 0; i < skipped; ++i) {
          if (out.x >= out.width) {
            out.x = 0;
            --out.y;
          }
          if (!out.Put(0)) return false;
        }
        out.x = targetX;
        out.y = targetY;
        break;
      }
      default: {  // absolute run of value indices
        uint64 dataBytes = fourBit ? (value + 1) / 2 : value;
        if (!out.RowHolds(value)) return Refuse("an absolute run goes past the end of the row", out);
        if (in.Left() < dataBytes) return Refuse("an absolute run goes past the end of the data", out);
        for (uint32 i = 0; i < value; ++i) {
          uint32 index;
          if (!fourBit) {
            index = in.Next();
          } else if ((i & 1) == 0) {
            index = in.bytes[in.position] >> 4;
          } else {
            index = in.Next() & 15;
          }
          if (!out.Put(index)) return false;
        }
        // An odd count of four-bit indices leaves its last byte half read.
        if (fourBit && (value & 1)) ++in.position;
        // Runs are padded to a 16-bit boundary; a missing pad byte leaves no
        // room for the end-of-bitmap code and is refused on the next read.
        if ((dataBytes & 1) && in.Left() > 0) ++in.position;
        break;
      }
    }
  }
}

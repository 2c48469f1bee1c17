// Run-length encoded bitmaps (4 and 8 bits per palette index).
//
// The stream is a list of two-byte codes: a count above 0 repeats the next
// byte's index (RLE4: its two nibbles alternately, high first); a count of 0 is
// an escape: 0 end of line, 1 end of bitmap, 2 delta (dx, dy follow), 3 and
// above an absolute run of that many indices padded to a 16-bit boundary.
// Decoding starts at the bottom-left pixel. Every run must stay inside its
// row, every index inside the palette, every read inside the data, and the
// data must end with its end-of-bitmap code; anything else refuses the file.
//
// Pixels the codes never reach (the rest of a row after an end of line, every
// row after an early end of bitmap, whatever a refused stream leaves) are
// delivered as transparent black, so no pixel of the texture stays undefined.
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
  // False for an index past the palette.
  bool Put(uint32 index) {
    if (index >= paletteCount) return false;
    pixel(x++, y, palette[index], user);
    return true;
  }
  // The rest of the current row as transparent black.
  void ClearRestOfRow() {
    if (y < 0) return;
    for (; x < width; ++x) pixel(x, y, kUnreached, user);
  }
  // Every pixel from the current one on, in the order the codes write them.
  void ClearRest() {
    for (; y >= 0; --y, x = 0) ClearRestOfRow();
  }

  static constexpr uint32 kUnreached = 0x00000000;
};

}  // namespace

bool BmpCodec::LoadRunLength(const PixelData& data, bool fourBit) {
  RunReader in{data.bytes, data.size};
  RunWriter out{infoHeader_.width, infoHeader_.height, 0,    infoHeader_.height - 1,
                data.palette,      data.paletteCount,  data.user, data.pixel};
  auto refuse = [&](const char* cause) { return Refuse("%s at (%d, %d)", cause, out.x, out.y); };
  auto put = [&](uint32 index) {
    return out.Put(index) ||
           Refuse("palette index %u at (%d, %d) is past the %u entries", index, out.x, out.y, out.paletteCount);
  };
  auto decode = [&]() -> bool {
    for (;;) {
      if (in.Left() < 2) return refuse("the run-length data ends before its end-of-bitmap code");
      uint32 count = in.Next();
      uint32 value = in.Next();
      if (count > 0) {
        // Encoded run: one index (RLE8) or two alternating nibbles (RLE4).
        if (!out.RowHolds(count)) return refuse("a run goes past the end of the row");
        for (uint32 i = 0; i < count; ++i) {
          uint32 index = !fourBit ? value : (i & 1) ? (value & 15) : (value >> 4);
          if (!put(index)) return false;
        }
        continue;
      }
      switch (value) {
        case 0:  // end of line
          if (out.y < 0) return refuse("an end of line goes below the last row");
          out.ClearRestOfRow();
          out.x = 0;
          --out.y;
          break;
        case 1:  // end of bitmap
          return true;
        case 2: {  // delta: the skipped pixels take palette entry 0
          if (in.Left() < 2) return refuse("a delta is cut off");
          int dx = in.Next();
          int dy = in.Next();
          int targetX = out.x + dx;
          int targetY = out.y - dy;
          if (targetX > out.width || targetY < 0) return refuse("a delta moves past the image");
          int64 skipped = int64(dy) * out.width + dx;
          for (int64 i = 0; i < skipped; ++i) {
            if (out.x >= out.width) {
              out.x = 0;
              --out.y;
            }
            if (!put(0)) return false;
          }
          out.x = targetX;
          out.y = targetY;
          break;
        }
        default: {  // absolute run of value indices
          uint64 dataBytes = fourBit ? (value + 1) / 2 : value;
          if (!out.RowHolds(value)) return refuse("an absolute run goes past the end of the row");
          if (in.Left() < dataBytes) return refuse("an absolute run goes past the end of the data");
          for (uint32 i = 0; i < value; ++i) {
            uint32 index;
            if (!fourBit) {
              index = in.Next();
            } else if ((i & 1) == 0) {
              index = in.bytes[in.position] >> 4;
            } else {
              index = in.Next() & 15;
            }
            if (!put(index)) return false;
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
  };
  const bool decoded = decode();
  out.ClearRest();
  return decoded;
}

#pragma once
// An Ogg Vorbis file decoded whole to interleaved 16-bit samples, through
// libvorbisfile (the format's reference decoder).
//
// Page checksums are checked: a damaged page is skipped, not played as noise,
// and reported once. Chained streams of the same rate and channel count decode
// one after another; a link of another rate or channel count ends the sound
// there (reported). A file that ends inside a page, or without its
// end-of-stream page, keeps what decodes with one warning naming the file.
// The length the file claims only sizes a first, capped reservation; the
// buffer grows with what really decodes.
#include <cstddef>
#include <cstdint>
#include <vector>

struct OggSound {
  int rate = 0;
  int channels = 0;
  int samples = 0;             // per channel
  std::vector<int16_t> data;   // samples x channels
};

// 0 on success (at least one sample), else the decoder's error code (below 0).
// name only labels the warnings.
int DecodeOgg(const uint8_t* bytes, size_t size, const char* name, OggSound& out);

// True when the last Ogg page is cut off by the end of the data, or the last
// whole page lacks its end-of-stream flag.
bool OggEndsEarly(const uint8_t* bytes, size_t size);

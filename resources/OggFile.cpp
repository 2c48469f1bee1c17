#include "resources/OggFile.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "core/Log.h"

namespace {

// The Ogg page header: "OggS", version, flags, granule position (8),
// serial (4), sequence (4), checksum (4), segment count, then that many
// lacing bytes giving the body's size.
constexpr size_t kPageHeaderBytes = 27;
constexpr size_t kSegmentCountAt = 26;
constexpr size_t kFlagsAt = 5;
constexpr uint8_t kEndOfStreamFlag = 0x04;
// ov_read hands out at most one packet a call; this many bytes hold any.
constexpr size_t kReadBytes = 16384;
// The first reservation: a few seconds of stereo; the buffer doubles from there.
constexpr size_t kFirstReservationBytes = size_t(1) << 20;

struct MemorySource {
  const uint8_t* bytes;
  size_t size;
  size_t position = 0;
};

size_t ReadMemory(void* out, size_t itemSize, size_t items, void* source) {
  auto* memory = static_cast<MemorySource*>(source);
  if (itemSize == 0) return 0;
  size_t count = std::min(items, (memory->size - memory->position) / itemSize);
  std::memcpy(out, memory->bytes + memory->position, count * itemSize);
  memory->position += count * itemSize;
  return count;
}

const uint8_t* FindPage(const uint8_t* from, const uint8_t* end) {
  for (; end - from >= 4; ++from)
    if (std::memcmp(from, "OggS", 4) == 0) return from;
  return nullptr;
}

}  // namespace

bool OggEndsEarly(const uint8_t* bytes, size_t size) {
  const uint8_t* end = bytes + size;
  const uint8_t* page = FindPage(bytes, end);
  bool lastHadEnd = false;
  while (page) {
    size_t left = size_t(end - page);
    if (left < kPageHeaderBytes || left < kPageHeaderBytes + page[kSegmentCountAt]) return true;
    size_t segments = page[kSegmentCountAt];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += page[kPageHeaderBytes + i];
    size_t pageBytes = kPageHeaderBytes + segments + body;
    if (left < pageBytes) return true;
    lastHadEnd = (page[kFlagsAt] & kEndOfStreamFlag) != 0;
    page = FindPage(page + pageBytes, end);
  }
  return !lastHadEnd;
}

int DecodeOgg(const uint8_t* bytes, size_t size, const char* name, OggSound& out) {
  out = {};
  MemorySource source{bytes, size};
  // Opened as a stream (no seek callback): the decoder reads the file once, in
  // order, from its first link. A seekable open first walks every link to
  // measure the file, and leaves the read position wherever that walk ended
  // (past link 0 in some chained files); on a chained file whose later link has
  // broken headers that walk also leaks the decoder's serial-number list. The
  // length it would measure is not needed: the buffer grows with the samples.
  const ov_callbacks callbacks{ReadMemory, nullptr, nullptr, nullptr};
  OggVorbis_File file;
  // On failure the decoder has freed what it made; the memory is ours.
  int opened = ov_open_callbacks(&source, &file, nullptr, 0, callbacks);
  if (opened < 0) return opened;
  const vorbis_info* info = ov_info(&file, -1);
  if (!info || info->channels <= 0 || info->rate <= 0) {
    ov_clear(&file);
    return OV_EBADHEADER;
  }
  out.rate = int(info->rate);
  out.channels = info->channels;
  const int rate = out.rate;
  const size_t frameBytes = size_t(out.channels) * 2;
  std::vector<int16_t> pcm(std::min(kFirstReservationBytes, std::max(size * 16, kReadBytes) + kReadBytes) / 2);
  size_t used = 0;  // bytes
  // A streamed file also reports a hole where one link ends and the next
  // begins; a hole counts as damage only when the link goes on after it.
  bool holePending = false;
  bool holeReported = false;
  auto reportHole = [&] {
    if (holePending && !holeReported) LogPrintf("Ogg file '%s': a damaged or missing page was skipped", name);
    holeReported = holeReported || holePending;
    holePending = false;
  };
  int firstSection = -1;
  int lastSection = -1;
  for (;;) {
    if (pcm.size() * 2 - used < kReadBytes) pcm.resize(pcm.size() * 2);
    int section = 0;
    long got = ov_read(&file, reinterpret_cast<char*>(pcm.data()) + used, int(kReadBytes), 0, 2, 1, &section);
    if (got == 0) break;
    if (got == OV_HOLE) {
      holePending = true;
      continue;
    }
    if (got < 0) {
      LogPrintf("Ogg file '%s': decoding stopped (error code %ld); the sound keeps what decoded", name, got);
      break;
    }
    if (lastSection >= 0 && section != lastSection) holePending = false;
    reportHole();
    lastSection = section;
    if (firstSection < 0) firstSection = section;
    if (section != firstSection) {
      // A streamed file knows only the link being read.
      const vorbis_info* link = ov_info(&file, -1);
      if (!link || link->rate != rate || link->channels != out.channels) {
        LogPrintf("Ogg file '%s': a chained stream of another rate or channel count ends the sound", name);
        break;
      }
    }
    used += size_t(got);
  }
  reportHole();
  ov_clear(&file);
  out.samples = int(std::min<size_t>(used / frameBytes, size_t(INT32_MAX)));
  if (out.samples <= 0) return OV_EBADPACKET;
  pcm.resize(size_t(out.samples) * size_t(out.channels));
  out.data = std::move(pcm);
  if (OggEndsEarly(bytes, size))
    LogPrintf("Ogg file '%s' ends before its end-of-stream page: the %d samples that decode are kept", name,
              out.samples);
  return 0;
}

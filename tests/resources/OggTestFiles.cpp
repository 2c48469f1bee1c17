#include "OggTestFiles.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Append(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
}

uint32_t Crc(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(bytes[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

size_t PageBytes(const std::string& file, size_t at) {
  const uint8_t* page = reinterpret_cast<const uint8_t*>(file.data()) + at;
  size_t segments = page[26], body = 0;
  for (size_t i = 0; i < segments; ++i) body += page[27 + i];
  return 27 + segments + body;
}

}  // namespace

std::string EncodeOgg(int rate, int channels, int frames, uint32_t serial, float pitch) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0) abort();
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, int(serial));
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  std::string out;
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) Append(out, page);

  const int chunk = 1024;
  for (int done = 0; done <= frames;) {
    int count = std::min(chunk, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      for (int i = 0; i < count; ++i) {
        const float t = float(done + i);
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = 0.5f * std::sin(t * pitch * (0.02f + 0.01f * float(c)) * (1.0f + t / 40000.0f));
      }
    }
    vorbis_analysis_wrote(&dsp, count);  // 0 marks the end
    done += count > 0 ? count : 1;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        // Small pages, so that a test can cut or damage one among many.
        if (packet.packetno % 4 == 0)
          while (ogg_stream_flush(&stream, &page)) Append(out, page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page)) Append(out, page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

OvReadResult DecodeWithOvRead(const std::string& file) {
  OvReadResult result;
  FILE* memory = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
  OggVorbis_File vf;
  if (!memory || ov_open_callbacks(memory, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) < 0) {
    if (memory) fclose(memory);
    return result;
  }
  result.rate = int(ov_info(&vf, -1)->rate);
  result.channels = ov_info(&vf, -1)->channels;
  // A seekable open may leave the read position past the first link.
  if (ov_seekable(&vf) && ov_pcm_seek(&vf, 0) != 0) {
    ov_clear(&vf);
    return result;
  }
  char buffer[8192];
  int section = 0;
  for (;;) {
    long got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    size_t at = result.samples.size();
    result.samples.resize(at + size_t(got) / 2);
    std::memcpy(result.samples.data() + at, buffer, size_t(got));
  }
  ov_clear(&vf);  // closes the memory file
  return result;
}

std::vector<size_t> OggPages(const std::string& file) {
  std::vector<size_t> pages;
  for (size_t at = 0; at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0; at += PageBytes(file, at))
    pages.push_back(at);
  return pages;
}

void FixChecksum(std::string& file, size_t page) {
  size_t bytes = PageBytes(file, page);
  for (int i = 0; i < 4; ++i) file[page + 22 + size_t(i)] = 0;
  uint32_t crc = Crc(reinterpret_cast<const uint8_t*>(file.data()) + page, bytes);
  for (int i = 0; i < 4; ++i) file[page + 22 + size_t(i)] = char(crc >> (8 * i));
}

std::string WithSerial(std::string file, uint32_t serial) {
  for (size_t page : OggPages(file)) {
    for (int i = 0; i < 4; ++i) file[page + 14 + size_t(i)] = char(serial >> (8 * i));
    FixChecksum(file, page);
  }
  return file;
}

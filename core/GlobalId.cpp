#include "core/GlobalId.h"

#include "core/Log.h"
#include "platform/Entropy.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

uint32_t LittleEndianWord(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

void GlobalId::ToHex(char* buffer) const {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < kHexDigits; ++i) {
    buffer[i] = kDigits[(words[i / 8] >> (28 - 4 * (i % 8))) & 0xF];
  }
  buffer[kHexDigits] = 0;
}

int GlobalId::FromHex(const char* text) {
  *this = GlobalId();
  if (!text) return 0;
  int digits = 0;
  for (; digits < kHexDigits; ++digits) {
    int value = HexValue(text[digits]);
    if (value < 0) break;
    words[digits / 8] |= uint32_t(value) << (28 - 4 * (digits % 8));
  }
  return digits;
}

GlobalId GlobalId::Create() {
  // The byte layout of a GUID: Data1 (4 bytes), Data2 (2), Data3 (2), Data4 (8).
  uint8_t guid[16];
  if (!platform::ReadRandomBytes(guid, sizeof(guid))) {
    LogPrintf("GlobalId::Create: the system's random source could not be read");
    return GlobalId();
  }
  guid[7] = uint8_t((guid[7] & 0x0F) | 0x40);  // version 4 in the top nibble of Data3
  guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);  // RFC 4122 variant in Data4[0]
  uint32_t data1 = LittleEndianWord(guid);
  uint32_t data2 = uint32_t(guid[4]) | uint32_t(guid[5]) << 8;
  uint32_t data3 = uint32_t(guid[6]) | uint32_t(guid[7]) << 8;
  GlobalId id;
  id.words[0] = data1;
  id.words[1] = data3 << 16 | data2;
  id.words[2] = LittleEndianWord(guid + 8);
  id.words[3] = LittleEndianWord(guid + 12);
  return id;
}

#pragma once
// GlobalId: a 128-bit id made from a GUID. It marks the id system of a global
// branch so that references into the branch survive saving and loading; all
// zero means there is none. Its text form is 32 upper-case hexadecimal digits,
// word 0 first, each word from its most significant nibble.
#include <cstdint>

struct GlobalId {
  static constexpr int kHexDigits = 32;

  uint32_t words[4] = {};

  bool IsZero() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
  bool operator==(const GlobalId&) const = default;

  // Writes the 32 digits and a terminator into buffer (33 bytes).
  void ToHex(char* buffer) const;
  // Clears the id, then reads up to 32 hexadecimal digits (either case); the
  // first other character ends the reading and leaves the rest zero. Returns
  // the number of digits read.
  int FromHex(const char* text);
  // A new id from the system's random source, laid out as a version-4 GUID
  // (Data1; Data3 << 16 | Data2; Data4 bytes 0-3 and 4-7 as little-endian
  // words). Zero, with a logged error, when the random source fails.
  static GlobalId Create();
};

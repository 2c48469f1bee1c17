#pragma once
// The light byte scrambling of the program's own files. Two one-byte keys, a
// running key R and a step key S, start at 0; for each byte in file order
//   stored = plain ^ R ^ S;  R = plain;  S = S + 0xD3 (mod 256).
// Scrambling and descrambling are the same walk, so a file written through a
// scrambling writer reads back byte for byte through a descrambling reader.
// It hides text from a casual look; it is not encryption.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

class Scrambler {
 public:
  uint8_t Scramble(uint8_t plain) {
    uint8_t stored = plain ^ running ^ step;
    Advance(plain);
    return stored;
  }
  uint8_t Descramble(uint8_t stored) {
    uint8_t plain = stored ^ running ^ step;
    Advance(plain);
    return plain;
  }
  // The scrambling walk over a block, in place.
  void Scramble(uint8_t* bytes, size_t count) { Scramble(bytes, bytes, count); }
  // The walk from one block into another of the same size (they may be the
  // same): a stored byte is its plain byte, the plain byte before it and its
  // step key XORed, so eight bytes at a time are one word, the word shifted
  // by a byte, the last plain byte before them and the step keys.
  void Scramble(const uint8_t* from, uint8_t* to, size_t count) {
    size_t i = WalkWords(from, to, count, [](uint64_t word, uint64_t keys, uint64_t& last) {
      uint64_t stored = word ^ (word << 8) ^ last ^ keys;
      last = word >> 56;
      return stored;
    });
    for (; i < count; ++i) to[i] = Scramble(from[i]);
  }
  // The same walk over a block. A plain byte is the XOR of every stored byte
  // and step key up to it, so eight bytes at a time are one prefix XOR of a
  // word (on little-endian hosts) and the last plain byte before them.
  void Descramble(uint8_t* bytes, size_t count) { Descramble(bytes, bytes, count); }
  // The walk from one block into another of the same size (they may be the same).
  void Descramble(const uint8_t* from, uint8_t* to, size_t count) {
    size_t i = WalkWords(from, to, count, [](uint64_t word, uint64_t keys, uint64_t& last) {
      word ^= keys;
      word ^= word << 8;
      word ^= word << 16;
      word ^= word << 32;
      uint64_t plain = word ^ (0x0101010101010101ull * last);
      last ^= word >> 56;
      return plain;
    });
    for (; i < count; ++i) to[i] = Descramble(from[i]);
  }

 private:
  static constexpr uint8_t kStepKey = 0xD3;
  // Eight steps of 0xD3 add 0x98; 32 of them come back to the start.
  static constexpr size_t kKeyPeriod = 32;
  static_assert(uint8_t(kKeyPeriod * 8 * kStepKey) == 0);

  // The step keys of eight bytes from the first one, byte k in bits 8k.
  static uint64_t StepKeys(uint8_t first) {
    uint64_t keys = 0;
    for (int k = 0; k < 8; ++k) keys |= uint64_t(uint8_t(first + k * kStepKey)) << (8 * k);
    return keys;
  }

  // Both walks over whole words on little-endian hosts: only the last plain
  // byte carries from one word to the next, and the step keys repeat every
  // 32 words, so they come from a table. wordStep(word, keys, last) answers the
  // word written and moves last to the word's last plain byte. Answers the
  // bytes walked; the rest is left to the byte walk.
  template <typename WordStep>
  size_t WalkWords(const uint8_t* from, uint8_t* to, size_t count, WordStep wordStep) {
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      if (count >= 8) {
        uint64_t keys[kKeyPeriod];
        FillStepKeys(keys, count / 8);
        uint64_t last = running;
        for (size_t block = 0; i + 8 <= count; i += 8, ++block) {
          uint64_t word;
          std::memcpy(&word, from + i, 8);
          uint64_t written = wordStep(word, keys[block % kKeyPeriod], last);
          std::memcpy(to + i, &written, 8);
        }
        running = uint8_t(last);
        step = uint8_t(step + (i / 8) * 8 * kStepKey);
      }
    }
    return i;
  }

  // The step keys of the next `words` eight-byte words from the present
  // step on (at most one period of them: the rest repeat).
  void FillStepKeys(uint64_t (&keys)[kKeyPeriod], size_t words) const {
    keys[0] = StepKeys(step);
    for (size_t k = 1; k < kKeyPeriod && k < words; ++k) keys[k] = NextStepKeys(keys[k - 1]);
  }

  // The step keys of the next eight bytes: each byte advanced by eight steps,
  // byte by byte without carries between them.
  static uint64_t NextStepKeys(uint64_t keys) {
    constexpr uint64_t kAdd = 0x0101010101010101ull * uint8_t(8 * kStepKey);
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    return ((keys & kLow) + (kAdd & kLow)) ^ ((keys ^ kAdd) & ~kLow);
  }

  void Advance(uint8_t plain) {
    running = plain;
    step = uint8_t(step + kStepKey);
  }

  uint8_t running = 0;
  uint8_t step = 0;
};

#pragma once
// The light byte scrambling of the program's own files. Two one-byte keys, a
// running key R and a step key S, start at 0; for each byte in file order
//   stored = plain ^ R ^ S;  R = plain;  S = S + 0xD3 (mod 256).
// Scrambling and descrambling are the same walk, so a file written through a
// scrambling writer reads back byte for byte through a descrambling reader.
// It hides text from a casual look; it is not encryption.
#include <cstddef>
#include <cstdint>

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
  void Descramble(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = Descramble(bytes[i]);
  }

 private:
  static constexpr uint8_t kStepKey = 0xD3;

  void Advance(uint8_t plain) {
    running = plain;
    step = uint8_t(step + kStepKey);
  }

  uint8_t running = 0;
  uint8_t step = 0;
};

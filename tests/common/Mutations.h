#pragma once
// Deterministic damage for robustness tests: every way of cutting a valid
// input short, every byte replaced in turn by bytes that open, close, escape
// or end something in a text format, and a seeded mix of random edits. The
// same input always gives the same variants, so a failure names its case.
//
//   ForEachMutation(text, [&](const std::string& broken) { Parse(broken); });
//
// Variants may hold NUL bytes; callers that take C texts see them cut there.
#include <cstdint>
#include <string>

namespace mutation {

// What a damaged text most often holds where something else belonged.
inline constexpr char kSpecialBytes[] = {'\0', '"', '\\', '\n', '\r', '\xFF', '{', '}', '.', '-',
                                         '0',  '9', ',',  '=',  ' ',  '#',    '<', '>', 'x', '\x80'};

// A local linear congruential generator: the sequence is the test's own,
// whatever else draws random numbers.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t Below(uint32_t bound) { return bound ? Next() % bound : 0; }

 private:
  uint32_t state_;
};

// One to four random edits: a byte replaced by any byte or a special one, a
// byte inserted or removed, a span repeated.
inline std::string RandomlyEdited(const std::string& text, Lcg& random) {
  std::string result = text;
  int edits = 1 + int(random.Below(4));
  for (int e = 0; e < edits; ++e) {
    size_t at = random.Below(uint32_t(result.size() + 1));
    char byte = random.Below(2) ? char(random.Below(256)) : kSpecialBytes[random.Below(sizeof(kSpecialBytes))];
    switch (random.Below(4)) {
      case 0:
        if (at < result.size()) result[at] = byte;
        break;
      case 1:
        result.insert(at, 1, byte);
        break;
      case 2:
        if (at < result.size()) result.erase(at, 1);
        break;
      default: {
        size_t length = random.Below(uint32_t(result.size() - at + 1));
        result.insert(at, result.substr(at, length));
        break;
      }
    }
  }
  return result;
}

// Calls visit with every prefix of text, text with each byte replaced by each
// special byte, and randomCount randomly edited copies (seeded).
template <typename Visit>
void ForEachMutation(const std::string& text, Visit visit, int randomCount = 200, uint32_t seed = 1) {
  for (size_t length = 0; length < text.size(); ++length) visit(text.substr(0, length));
  for (size_t at = 0; at < text.size(); ++at) {
    for (char byte : kSpecialBytes) {
      std::string broken = text;
      broken[at] = byte;
      visit(broken);
    }
  }
  Lcg random(seed);
  for (int i = 0; i < randomCount; ++i) visit(RandomlyEdited(text, random));
}

}  // namespace mutation

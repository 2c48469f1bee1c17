#pragma once
// Signature: the name, result type and argument types of a script-callable
// function as the compiler and the checksums see it (type functions of the
// value types, methods of declaration blocks). Names are kept whole.
//
// ParseSignature reads the text form "name(type, type):result" through the
// script keyword table: the name is a word, an operator of two characters
// ("==", "<<", "++", ...) or one of the characters * + - / & | % ^ < > ! ~ =;
// the list may be empty; ":result" may be left out (void). Type names are
// value types with a registered ScriptType or names of script-visible
// classes. Anything else, trailing text included, makes it fail.
#include <bit>
#include <string>

#include "core/Types.h"

struct Signature {
  static constexpr int MaxArguments = 16;

  std::string name;
  int resultType = 0;
  int argumentCount = 0;
  int argumentTypes[MaxArguments] = {};
  int argumentWords = 0;  // the sum of the arguments' sizes in words

  // Appends an argument and adds its size; a seventeenth is refused (logged,
  // false) and leaves the signature as it was.
  bool AddArgument(int type);
  void Clear();
  // (StringChecksum(name) + sum of (argument type k << 4 * (k % 8))) * (result + 1).
  uint32 Checksum() const;
};

// False for a malformed text or an unknown type; the signature is then
// incomplete and must not be used.
bool ParseSignature(const char* text, Signature& signature);

// The checksums rotate each entry by its position.
inline uint32 RotateLeft(uint32 value, int count) { return std::rotl(value, count & 31); }

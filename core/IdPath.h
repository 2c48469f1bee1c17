#pragma once
// IdPath: an ObjectId in the text form that scene files use. The text is an
// optional "0x" with the 32 hex digits of a GlobalId, then numbers joined by
// '.', outermost id system first (each number names the owner of the next id
// system) and the object's own number last, then an optional "-" and the
// suffix. "12" is object 12 of the root, "3.12-1" object 12 in the id system
// owned by root object 3 with suffix 1, "0.12" object 12 of the root written
// relative to another id system, "0x<32 digits>.12" object 12 of a global
// branch; "0" is the null reference. A path holds at most 7 numbers.
#include <cstddef>
#include <cstdint>

#include "core/GlobalId.h"
#include "core/ObjectId.h"

struct IdPath {
  static constexpr int kMaxNumbers = 7;
  // Enough for every text ToText writes, terminator included.
  static constexpr size_t kTextCapacity = 128;

  GlobalId globalId;
  // The slot behind the last number holds 0.
  uint32_t numbers[kMaxNumbers + 1] = {};
  int32_t count = 0;
  uint32_t suffix = 0;

  // The path of id relative to id system base, climbing through the owners of
  // the id systems. False (logged, empty path) when the climb goes deeper than
  // a path can hold.
  bool FromId(ObjectId id, int base);
  // Writes the text (cut to capacity) and returns its length.
  size_t ToText(char* buffer, size_t capacity) const;
  // Reads id text; anything after the suffix is ignored. False (logged, empty
  // path) for more than 7 numbers, a number beyond 32 bits or a "0x" without
  // 32 hex digits.
  bool Parse(const char* text);
  // True when every number fits an id's 16-bit number field and the suffix its
  // 4 bits. Parse accepts larger numbers (a lone number may be a whole id), but
  // a path that doesn't fit names no object: masking would name another one.
  bool FitsObjectIds() const;
  // The id the path names, resolving owners through the registry. 0 for an
  // empty path, a path that doesn't fit ids, or a GlobalId that no id system
  // carries.
  ObjectId ToId() const;

 private:
  void Clear();
};

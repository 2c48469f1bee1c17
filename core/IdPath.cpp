#include "core/IdPath.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <cstdio>
#include <cstring>

#include "core/IdObject.h"
#include "core/IdRegistry.h"
#include "core/Log.h"

namespace {

// Reads decimal digits into value; false when the number does not fit 32
// bits (wrapping would make it name another, small number).
bool ReadDigits(const char*& text, uint32_t& value) {
  value = 0;
  bool fits = true;
  for (; *text >= '0' && *text <= '9'; ++text) {
    uint32_t digit = uint32_t(*text - '0');
    if (value > (UINT32_MAX - digit) / 10) fits = false;
    value = value * 10 + digit;
  }
  return fits;
}

}  // namespace

void IdPath::Clear() { *this = IdPath(); }

bool IdPath::FromId(ObjectId id, int base) {
  Clear();
  suffix = IdSuffix(id);
  uint32_t collected[kMaxNumbers];
  int collectedCount = 0;
  collected[collectedCount++] = IdNumber(id);
  bool reachedBase = false;  // stopped at the base or at a GlobalId
  for (int s = IdSystemOf(id); s != 0;) {
    if (s == base) {
      reachedBase = true;
      break;
    }
    const IdSystem* record = IdRegistry::GetIdSystem(s);
    if (record && record->HasGlobalId()) {
      globalId = record->globalId;
      reachedBase = true;
      break;
    }
    if (!record || record->slots.empty() || !record->slots[0]) break;  // broken off
    if (collectedCount == kMaxNumbers) {
      LogPrintf("IdPath::FromId: the owners of id 0x%08X nest deeper than %d levels", id, kMaxNumbers);
      Clear();
      return false;
    }
    ObjectId ownerId = record->slots[0]->GetId();
    collected[collectedCount++] = IdNumber(ownerId);
    s = IdSystemOf(ownerId);
  }
  // A leading 0 marks a path that starts at the root.
  if (id != 0 && !reachedBase && base != 0) {
    if (collectedCount == kMaxNumbers) {
      LogPrintf("IdPath::FromId: the owners of id 0x%08X nest deeper than %d levels", id, kMaxNumbers);
      Clear();
      return false;
    }
    collected[collectedCount++] = 0;
  }
  count = collectedCount;
  for (int i = 0; i < count; ++i) numbers[i] = collected[count - 1 - i];
  return true;
}

size_t IdPath::ToText(char* buffer, size_t capacity) const {
  if (!buffer || capacity == 0) return 0;
  size_t length = 0;
  auto append = [&](const char* format, auto... values) {
    if (length >= capacity) return;
    int written = snprintf(buffer + length, capacity - length, format, values...);
    if (written > 0) length += size_t(written);
  };
  buffer[0] = 0;
  if (!globalId.IsZero()) {
    char hex[GlobalId::kHexDigits + 1];
    globalId.ToHex(hex);
    append("0x%s", hex);
  }
  // Numbers are written without a format string: saves write one per reference.
  auto appendNumber = [&](char separator, unsigned number) {
    if (length >= capacity) return;  // already cut
    char digits[16];
    size_t used = 0;
    if (separator) digits[used++] = separator;
    auto [end, error] = std::to_chars(digits + used, digits + sizeof digits, number);
    used = size_t(end - digits);
    size_t room = capacity - 1 - length;
    size_t copied = std::min(used, room);
    std::memcpy(buffer + length, digits, copied);
    length += copied;
    buffer[length] = 0;
    if (copied < used) length = capacity;  // cut: report as snprintf would
  };
  for (int i = 0; i < count; ++i) appendNumber(length ? '.' : 0, numbers[i]);
  if (count > 0 && suffix != 0) appendNumber('-', suffix);
  return length < capacity ? length : capacity - 1;
}

bool IdPath::Parse(const char* text) {
  Clear();
  if (!text) return true;
  const char* at = text;
  if (at[0] == '0' && at[1] == 'x') {
    if (globalId.FromHex(at + 2) != GlobalId::kHexDigits) {
      LogPrintf("IdPath::Parse: \"%s\" has fewer than %d hex digits after 0x", text, GlobalId::kHexDigits);
      Clear();
      return false;
    }
    at += 2 + GlobalId::kHexDigits;
    if (*at == '.') ++at;
  }
  bool fits = ReadDigits(at, numbers[0]);
  count = 1;
  while (*at == '.') {
    if (count == kMaxNumbers) {
      LogPrintf("IdPath::Parse: \"%s\" has more than %d numbers", text, kMaxNumbers);
      Clear();
      return false;
    }
    ++at;
    fits = ReadDigits(at, numbers[count++]) && fits;
  }
  numbers[count] = 0;
  if (*at == '-') {
    ++at;
    fits = ReadDigits(at, suffix) && fits;
  }
  if (!fits) {
    LogPrintf("IdPath::Parse: \"%s\" has a number beyond 32 bits", text);
    Clear();
    return false;
  }
  return true;
}

bool IdPath::FitsObjectIds() const {
  for (int i = 0; i < count; ++i)
    if (numbers[i] > kIdNumberMask) return false;
  return suffix <= (kIdSuffixMask >> 28);
}

ObjectId IdPath::ToId() const {
  if (count <= 0 || !FitsObjectIds()) return 0;
  ObjectId last = numbers[count - 1];
  if (!globalId.IsZero()) {
    int s = IdRegistry::FindIdSystemByGlobalId(globalId);
    if (s < 0) return 0;
    return suffix << 28 | ObjectId(s) << 16 | last;
  }
  ObjectId v = 0;
  for (int i = 0; i + 1 < count; ++i) {
    v |= numbers[i];
    if (IdObject* owner = FindObjectById(v)) v = (ObjectId(owner->GetIdSystem()) << 16) & kIdSystemMask;
  }
  return suffix << 28 | last | v;
}

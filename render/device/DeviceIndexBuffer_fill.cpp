// The element writers and readers and the fill patterns. Each checks its indices
// against the capacity and its values against the index size before anything is
// written, locks for writing when the buffer is not so locked, and unlocks again
// when it locked.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/Log.h"
#include "render/device/DeviceIndexBuffer.h"

// Only indexSize_ 2 can refuse a value: 65535 passes, while 65536 is logged and refused. A
// system-memory buffer of a 2-byte device keeps 32-bit words but is held to the same limit.
bool DeviceIndexBuffer::CheckValue(uint32_t value, const char* call) const {
  if (indexSize_ == 2 && value > 0xFFFF) {
    LogPrintf("DeviceIndexBuffer::%s: index value %u does not fit 16 bits", call, value);
    return false;
  }
  return true;
}

// Store does no checks of its own. Callers have already checked the index against the capacity and
// the value against the index size. A platform buffer must be locked for writing, so lockPointer_
// points at its start. A 2-byte platform buffer keeps the low 16 bits, which the value check has
// made lossless.
void DeviceIndexBuffer::Store(int i, uint32_t value) {
  if (InSystemMemory()) {
    indices_[static_cast<size_t>(i)] = value;
  } else if (indexSize_ == 2) {
    uint16_t narrow = static_cast<uint16_t>(value);
    std::memcpy(lockPointer_ + static_cast<size_t>(i) * 2, &narrow, 2);
  } else {
    std::memcpy(lockPointer_ + static_cast<size_t>(i) * 4, &value, 4);
  }
}

bool DeviceIndexBuffer::WriteIndices(int first, const uint32_t* values, int count, const char* call) {
  // Every index and value is checked before any lock or store, so a refused call writes nothing.
  // With capacity 6, first 4 and count 3, the last index would be 6, so the call is refused.
  if (first < 0 || count < 0 || static_cast<long>(first) + count > capacity_) {
    LogPrintf("DeviceIndexBuffer::%s: indices %d to %ld lie outside the capacity of %d", call, first,
              static_cast<long>(first) + count - 1, capacity_);
    return false;
  }
  for (int k = 0; k < count; ++k)
    if (!CheckValue(values[k], call)) return false;
  // True when this call must take the write lock itself; an existing write lock is reused and left
  // in place.
  bool locked = lockMode_ != INDEX_LOCK_WRITE;
  if (locked && !SetLockMode(INDEX_LOCK_WRITE)) return false;
  for (int k = 0; k < count; ++k) Store(first + k, values[k]);
  // This runs even for a count of 0, unlike the span writers.
  MarkChanged();
  if (locked) SetLockMode(INDEX_UNLOCKED);
  return true;
}

template <typename Value>
bool DeviceIndexBuffer::WriteIndexSpan(int first, std::span<const Value> values, const char* call) {
  const size_t count = values.size();
  // first is bounded before capacity_ - first is formed, so the difference is never negative and
  // first + count is never computed. With capacity 6 and first 4, there is room for 2, so a span
  // of 3 is refused.
  if (first < 0 || static_cast<size_t>(first) > static_cast<size_t>(capacity_) ||
      count > static_cast<size_t>(capacity_ - first)) {
    LogPrintf("DeviceIndexBuffer::%s: indices %d to %lld lie outside the capacity of %d", call, first,
              static_cast<long long>(first) + static_cast<long long>(count) - 1, capacity_);
    return false;
  }
  if constexpr (sizeof(Value) == 4) {
    // Every 16-bit value fits, so only 32-bit values going into 2-byte indices need a check, and
    // only of their largest value.
    if (indexSize_ == 2) {
      uint32_t largest = 0;
      for (uint32_t value : values) largest = std::max(largest, value);
      if (!CheckValue(largest, call)) return false;
    }
  }
  // An empty span succeeds without locking or marking the buffer changed.
  if (count == 0) return true;
  bool locked = lockMode_ != INDEX_LOCK_WRITE;
  if (locked && !SetLockMode(INDEX_LOCK_WRITE)) return false;
  // One storage choice for the span: a plain copy where the sizes agree, else one
  // widening or narrowing loop.
  const Value* source = values.data();
  auto copyInto = [&](auto* target) {
    using Target = std::remove_pointer_t<decltype(target)>;
    // The sizes agree for 32-bit values going into system memory or 4-byte indices, and for 16-bit
    // values going into 2-byte indices. Otherwise each value is widened, or narrowed after the
    // largest value has passed CheckValue.
    if constexpr (sizeof(Target) == sizeof(Value)) {
      std::memcpy(target, source, count * sizeof(Value));
    } else {
      for (size_t k = 0; k < count; ++k) {
        Target narrowOrWide = static_cast<Target>(source[k]);
        std::memcpy(target + k, &narrowOrWide, sizeof(Target));
      }
    }
  };
  if (InSystemMemory()) {
    // System memory holds 32-bit words whatever indexSize_ is, so 16-bit spans are widened here.
    copyInto(indices_.data() + first);
  } else if (indexSize_ == 2) {
    copyInto(reinterpret_cast<uint16_t*>(lockPointer_) + first);
  } else {
    copyInto(reinterpret_cast<uint32_t*>(lockPointer_) + first);
  }
  MarkChanged();
  if (locked) SetLockMode(INDEX_UNLOCKED);
  return true;
}

bool DeviceIndexBuffer::WriteIndices(int first, std::span<const uint32_t> values) {
  return WriteIndexSpan(first, values, "WriteIndices");
}

bool DeviceIndexBuffer::WriteIndices(int first, std::span<const uint16_t> values) {
  return WriteIndexSpan(first, values, "WriteIndices");
}

void DeviceIndexBuffer::SetTriangle(int i, uint32_t a, uint32_t b, uint32_t c) {
  const uint32_t values[3] = {a, b, c};
  // Triangle i covers indices 3i to 3i+2, so triangle 2 is 6, 7, 8. A refused write is only
  // logged.
  WriteIndices(3 * i, values, 3, "SetTriangle");
}

void DeviceIndexBuffer::SetLine(int i, uint32_t a, uint32_t b) {
  const uint32_t values[2] = {a, b};
  WriteIndices(2 * i, values, 2, "SetLine");
}

void DeviceIndexBuffer::SetIndex(int i, uint32_t value) { WriteIndices(i, &value, 1, "SetIndex"); }

int3 DeviceIndexBuffer::GetTriangle(int i) {
  // Triangle 2 with a capacity of 8 needs index 8 and is refused. The zero triangle returned then
  // looks like a real 0, 0, 0.
  if (i < 0 || 3L * i + 3 > capacity_) {
    LogPrintf("DeviceIndexBuffer::GetTriangle: triangle %d lies outside the capacity of %d", i, capacity_);
    return int3(0, 0, 0);
  }
  // Any existing lock, read or write, serves for reading; only an unlocked buffer is locked here
  // and unlocked afterwards.
  bool locked = lockMode_ == INDEX_UNLOCKED;
  if (locked && !SetLockMode(INDEX_LOCK_READ)) return int3(0, 0, 0);
  int3 triangle(static_cast<int32_t>(IndexAt(3 * i)), static_cast<int32_t>(IndexAt(3 * i + 1)),
                static_cast<int32_t>(IndexAt(3 * i + 2)));
  if (locked) SetLockMode(INDEX_UNLOCKED);
  return triangle;
}

namespace {

std::vector<uint32_t> Sequence(int n, uint32_t base) {
  std::vector<uint32_t> values(static_cast<size_t>(n > 0 ? n : 0));
  for (size_t k = 0; k < values.size(); ++k) values[k] = base + static_cast<uint32_t>(k);
  return values;
}

}  // namespace

bool DeviceIndexBuffer::FillTriangles(int start, int n, uint32_t base) {
  // Consecutive values give each triangle vertices of its own: n 2 and base 5 write 5 to 10 from
  // start.
  std::vector<uint32_t> values = Sequence(3 * n, base);
  return WriteIndices(start, values.data(), static_cast<int>(values.size()), "FillTriangles");
}

bool DeviceIndexBuffer::FillLines(int start, int n, uint32_t base) {
  std::vector<uint32_t> values = Sequence(2 * n, base);
  return WriteIndices(start, values.data(), static_cast<int>(values.size()), "FillLines");
}

bool DeviceIndexBuffer::FillStrip(int start, int n, uint32_t base) {
  // n + 1 consecutive values: n 3 and base 10 write 10, 11, 12, 13.
  std::vector<uint32_t> values = Sequence(n + 1, base);
  return WriteIndices(start, values.data(), static_cast<int>(values.size()), "FillStrip");
}

bool DeviceIndexBuffer::FillQuads(int start, int quads, uint32_t base, bool flip) {
  std::vector<uint32_t> values;
  values.reserve(static_cast<size_t>(quads > 0 ? quads : 0) * 6);
  for (int q = 0; q < quads; ++q) {
    // Quad q uses vertices base + 4q to base + 4q + 3; for example base 8 and q 1 give v 12.
    uint32_t v = base + 4 * static_cast<uint32_t>(q);
    // Flipped, v 12 gives 12, 13, 14, 12, 14, 15; unflipped it gives 12, 14, 13, 12, 15, 14, the
    // opposite winding.
    if (flip) values.insert(values.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    else values.insert(values.end(), {v, v + 2, v + 1, v, v + 3, v + 2});
  }
  return WriteIndices(start, values.data(), static_cast<int>(values.size()), "FillQuads");
}

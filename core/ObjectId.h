#pragma once
// ObjectId: the 32-bit id every scripted object carries, stable across saving
// and loading. Bits 0-15 are the object's number inside its id system (0 is the
// id system's owner; the id 0 as a whole means no object), bits 16-27 the id
// system (0-4095, 0 being the scene's root), bits 28-31 a suffix that
// references carry (the signal pin of a target) and every lookup ignores.
#include <cstdint>

using ObjectId = uint32_t;

constexpr ObjectId kIdNumberMask = 0x0000FFFF;
constexpr ObjectId kIdSystemMask = 0x0FFF0000;
constexpr ObjectId kIdSuffixMask = 0xF0000000;
constexpr int kIdSystemCount = 4096;

constexpr uint32_t IdNumber(ObjectId id) { return id & kIdNumberMask; }
constexpr int IdSystemOf(ObjectId id) { return int((id & kIdSystemMask) >> 16); }
constexpr uint32_t IdSuffix(ObjectId id) { return id >> 28; }
constexpr ObjectId MakeObjectId(int idSystem, uint32_t number, uint32_t suffix = 0) {
  return (suffix << 28) | ((ObjectId(idSystem) << 16) & kIdSystemMask) | (number & kIdNumberMask);
}

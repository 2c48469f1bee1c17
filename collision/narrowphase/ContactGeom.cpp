/*
 * Holds the buffer's out-of-line members and the shared writers, which all end in Add. Refuse
 * tells a full buffer from a non-finite record by the count alone and logs each kind once. The
 * in-place rewrites start at index first, with a negative index treated as 0.
 */
#include "collision/narrowphase/ContactGeom.h"

#include "core/Log.h"

ContactBuffer::ContactBuffer(ContactGeom* records, int capacity)
    : records_(records), capacity_(records && capacity > 0 ? capacity : 0) {}

ContactGeom* ContactBuffer::Refuse() {
  if (count_ >= capacity_) {
    if (!overflowLogged_) {
      overflowLogged_ = true;
      LogPrintf("ContactBuffer: room for %d contacts only; further contacts dropped", capacity_);
    }
    return nullptr;
  }
  // Not full: Add found a non-finite value.
  if (!nonFiniteLogged_) {
    nonFiniteLogged_ = true;
    LogPrintf("ContactBuffer: a contact with a non-finite value was dropped");
  }
  return nullptr;
}

void ContactBuffer::NegateNormalsFrom(int first) {
  for (int i = first < 0 ? 0 : first; i < count_; ++i) records_[i].normal = -records_[i].normal;
}

void ContactBuffer::NegatePositionsFrom(int first) {
  for (int i = first < 0 ? 0 : first; i < count_; ++i) records_[i].position = -records_[i].position;
}

void ContactBuffer::AlignFrom(int first, const float3& normal, float deepest) {
  for (int i = first < 0 ? 0 : first; i < count_; ++i) {
    records_[i].normal = normal;
    // Depths are only lowered, never raised: depths 0.3 and 0.1 with deepest 0.2 become 0.2 and
    // 0.1.
    if (records_[i].depth > deepest) records_[i].depth = deepest;
  }
}

int WriteContact(ContactBuffer& out, const float3& position, const float3& normal, float depth) {
  return out.Add(position, normal, depth) ? 1 : 0;
}

int WriteContactIfPenetrating(ContactBuffer& out, const float3& point, const float3& normal,
                              const float3& reference) {
  float depth = normal.Dot(reference - point);
  // A depth of exactly zero is still written. Example: normal (0,1,0), reference y 2, point y 1.5
  // gives depth 0.5.
  if (depth < 0.0f) return 0;
  return WriteContact(out, point, normal, depth);
}

float3* SetContact(ContactBuffer& out, float px, float py, float pz, float nx, float ny, float nz, float depth) {
  ContactGeom* record = out.Add(float3(px, py, pz), float3(nx, ny, nz), depth);
  return record ? &record->normal : nullptr;
}

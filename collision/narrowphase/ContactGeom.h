#pragma once
// Contact records and the buffer every narrow-phase test writes them into.
//
// A ContactGeom is kept in the mirrored form of the whole narrow phase: its
// position is the world contact point negated (mirrored through the origin),
// its normal is a world unit vector from the first volume of the test towards
// the second, and its depth is the penetration along the normal (not negative
// for a written contact). Consumers negate position and normal back.
//
// A ContactBuffer is a caller's array with its capacity and the count written
// so far. Pair tests, feature colliders and the writers below only append
// through it: a record beyond the capacity is dropped (the earlier ones stay)
// and a record with a NaN or infinite value is never stored; the first drop
// of each kind logs one line per buffer. Counts returned by tests are the
// records they appended.
#include "core/Types.h"
#include "core/math/Vector.h"

struct ContactGeom {
  float3 position;  // the world contact point, negated
  float3 normal;    // unit, from the first volume towards the second
  float depth = 0.0f;
};
static_assert(sizeof(ContactGeom) == 28);

class ContactBuffer {
 public:
  ContactBuffer(ContactGeom* records, int capacity);
  template <int N>
  explicit ContactBuffer(ContactGeom (&records)[N]) : ContactBuffer(records, N) {}
  ContactBuffer(const ContactBuffer&) = delete;
  ContactBuffer& operator=(const ContactBuffer&) = delete;

  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool IsFull() const { return count_ >= capacity_; }
  const ContactGeom& operator[](int index) const { return records_[index]; }
  ContactGeom* Records() { return records_; }

  // Appends one record; null (nothing stored) when the buffer is full or a
  // value is not finite. Inline for the common case: every pair test ends in
  // a few of these calls.
  ContactGeom* Add(const float3& position, const float3& normal, float depth) {
    if (count_ >= capacity_ || !AllFinite(position, normal, depth)) return Refuse();
    ContactGeom& record = records_[count_++];
    record.position = position;
    record.normal = normal;
    record.depth = depth;
    return &record;
  }
  // Negates the normals (or positions) of the records from index first on:
  // a swapped test's records, or a collider's world positions.
  void NegateNormalsFrom(int first);
  void NegatePositionsFrom(int first);
  // Of the records from index first on, keeps in order those keep accepts.
  template <typename Predicate>
  void KeepFrom(int first, Predicate keep) {
    int kept = first < 0 ? 0 : first;
    for (int i = kept; i < count_; ++i)
      if (keep(records_[i])) records_[kept++] = records_[i];
    count_ = kept;
  }
  // Gives the records from index first on the normal, and depths of at
  // most the given one.
  void AlignFrom(int first, const float3& normal, float deepest);
  // Drops every record (the log marks stay: one line per buffer).
  void Clear() { count_ = 0; }

 private:
  // A finite float times 0 is a zero and any other gives NaN, so one compare
  // of the sum answers for all seven values (no branch per value).
  static bool AllFinite(const float3& position, const float3& normal, float depth) {
    float zero = position.x * 0.0f + position.y * 0.0f + position.z * 0.0f + normal.x * 0.0f + normal.y * 0.0f +
                 normal.z * 0.0f + depth * 0.0f;
    return zero == 0.0f;
  }
  // The record Add could not store: logs the first drop of each kind.
  ContactGeom* Refuse();

  ContactGeom* records_;
  int capacity_;
  int count_ = 0;
  bool overflowLogged_ = false;
  bool nonFiniteLogged_ = false;
};

// The shared contact writers. Each appends one record to the buffer and
// returns 1, or 0 when the buffer took nothing.
int WriteContact(ContactBuffer& out, const float3& position, const float3& normal, float depth);
// Depth = normal . (reference - point); a negative depth writes nothing.
int WriteContactIfPenetrating(ContactBuffer& out, const float3& point, const float3& normal,
                              const float3& reference);
// WriteContact with the values as seven floats; the written record's normal,
// or null when nothing was written.
float3* SetContact(ContactBuffer& out, float px, float py, float pz, float nx, float ny, float nz, float depth);

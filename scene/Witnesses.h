#pragma once
// Witnesses: the output references of the signal-passing nodes (multipliers,
// filters, receivers, path pivots). A witness is an ObjectRef owned by its node,
// so it follows its target's id changes and empties when the target dies; the
// top 4 bits of its id choose the target's input pin. The editor and scene
// files see each witness as a reference property with the hint "signal".
//
// A class that has witnesses stores them in an array made by MakeWitnesses and
// offers the accessors the properties bind to:
//   template <int I> ObjectId GetWitnessAt() const { return witnesses[I].GetId(); }
//   template <int I> void SetWitnessAt(ObjectId id) { witnesses[I].Set(id); }
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "core/ClassType.h"
#include "core/ObjectRef.h"
#include "core/Property.h"
#include "core/RefProperty.h"
#include "scene/Node.h"

// N empty references owned by owner.
template <size_t N>
std::array<ObjectRef, N> MakeWitnesses(IdObject* owner) {
  return [owner]<size_t... I>(std::index_sequence<I...>) {
    return std::array<ObjectRef, N>{((void)I, ObjectRef(owner))...};
  }(std::make_index_sequence<N>());
}

// One reference property per witness, "<name>0:signal" .. "<name>{N-1}:signal"
// (just "<name>:signal" for a single witness), each a reference to a Node.
template <typename T, int N>
void AddWitnessProperties(ClassType* type, const char* name) {
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  [&]<int... I>(std::integer_sequence<int, I...>) {
    (type->AddProperty((name + (N == 1 ? std::string() : std::to_string(I)) + ":signal").c_str(),
                       new RefProperty(nodeReference), Getter<&T::template GetWitnessAt<I>>,
                       Setter<&T::template SetWitnessAt<I>>),
     ...);
  }(std::make_integer_sequence<int, N>());
}

// The output pin's target as a copy (an empty reference outside 0..N-1).
template <size_t N>
ObjectRef GetWitnessTarget(const std::array<ObjectRef, N>& witnesses, int pin) {
  return pin >= 0 && pin < int(N) ? ObjectRef::FromId(witnesses[pin].GetId()) : ObjectRef();
}

// Aims the output pin at target's id (pin bits included); nothing outside 0..N-1.
template <size_t N>
void SetWitnessTarget(std::array<ObjectRef, N>& witnesses, int pin, const ObjectRef& target) {
  if (pin >= 0 && pin < int(N)) witnesses[pin].Set(target.GetId());
}

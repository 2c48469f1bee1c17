#pragma once
// A test object that keeps the raw value of every property in its generic
// property hooks, so property kinds can be driven without bound accessors, and
// a fixture around one such object that starts from a clean global state.
#include <array>
#include <cstring>
#include <map>
#include <string>

#include "common/GlobalStateFixture.h"
#include "core/Entity.h"
#include "core/Property.h"

class PropertyHolder : public Entity {
 public:
  void GetPropertyValue(Property* property, void* value) override {
    auto found = values.find(property);
    if (found != values.end()) memcpy(value, found->second.data(), property->GetValueSize());
  }
  void SetPropertyValue(Property* property, const void* value) override {
    memcpy(values[property].data(), value, property->GetValueSize());
    writes++;
  }

  // Raw access for the tests: typed values go through their word form; other
  // values (text buffers) are copied as bytes.
  template <typename T>
  void Put(Property& property, const T& value) {
    static_assert(sizeof(T) <= MaxRawValueBytes);
    if constexpr (requires { WordCodec<T>::shape; })
      WordCodec<T>::Write(reinterpret_cast<Word*>(values[&property].data()), value);
    else
      memcpy(values[&property].data(), &value, sizeof(T));
  }
  template <typename T>
  T Get(Property& property) {
    if constexpr (requires { WordCodec<T>::shape; }) {
      return WordCodec<T>::Read(reinterpret_cast<const Word*>(values[&property].data()));
    } else {
      T value{};
      memcpy(&value, values[&property].data(), sizeof(T));
      return value;
    }
  }
  std::string AsText(Property& property) {
    std::string text;
    property.GetAsText(this, text);
    return text;
  }

  std::map<Property*, std::array<Word, MaxRawValueWords>> values;
  int writes = 0;
};

class PropertyHolderFixture : public GlobalStateTest {
 protected:
  PropertyHolder holder;
};

#pragma once
// Typed bindings of engine code to the reflection tables. Scripts, events and
// the editor call natives through one argument block of 32-bit words (word 0
// the result, the arguments from word 1 on); properties move raw values through
// untyped buffers. The templates here generate, per bound C++ function, a plain
// thunk that unpacks those words into the function's own parameter types and
// packs its result back, plus a description of that shape which the registry
// checks against the parsed script signature or property type at registration.
// No calling-convention tricks and no member-pointer layouts are involved.
//
//   Native<&Node::GetChild>            method (Node::*)(int) -> Node*
//   Native<&Node::ReadsItsOwnBlock>    method void (Node::*)(Word* block)
//   Native<&GlobalSin>                 free function, for global script functions
//   Getter<&Pivot::GetScale>, Getter<&Pivot::scale>, Getter<&SharedGetter>
//   Setter<&Pivot::SetScale>, Setter<&Pivot::scale>
//   Listener<&Sprite::OnMatrixModeChanged>
//
// Word conversions (a Word is 64 bits): integers and enums take one word
// (signed values sign-extended, so a script int reads back its 32-bit value),
// bool reads non-zero and writes 0 or 1, float travels bit-exact in the low 32
// bits, const char* is a whole pointer word, Entity-derived pointers travel as
// object ids (see Entity.h), and the engine's vector types (float2, float3,
// float4, int2, int3, quaternion) take one word per component, converted one
// component at a time. Any other type has no codec and does not compile: no
// raw copy of words onto a native struct exists. Results wider than one word
// land from word 0 on. A bound member function is called on the object the
// caller names; calling it on an object of another class is undefined (the
// callers take the function from the object's own class).
#include <array>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/Types.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Entity;

// How one parameter or result uses words; checked against signatures.
enum class NativeWordKind : uint8 { None, Integer, Float, Text, Object, Words };

struct NativeValueShape {
  NativeWordKind kind = NativeWordKind::None;
  uint8 words = 0;
};

struct NativeShape {
  bool member = false;      // needs an object to run on
  bool takesBlock = false;  // void (Word* block): reads and writes the block itself
  uint8 argumentCount = 0;
  NativeValueShape arguments[16];
  NativeValueShape result;  // None for void
};

using NativeThunk = void (*)(Entity* object, Word* block);

struct NativeBinding {
  NativeThunk thunk = nullptr;
  const NativeShape* shape = nullptr;
  explicit operator bool() const { return thunk != nullptr; }
};

// --- word conversion ---------------------------------------------------------

// One specialisation per kind of C++ value. Entity.h adds Entity-derived pointers.
template <typename T, typename = void>
struct WordCodec;

template <typename T>
struct WordCodec<T, std::enable_if_t<(std::is_integral_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>>> {
  static constexpr NativeValueShape shape{NativeWordKind::Integer, 1};
  static T Read(const Word* words) { return T(words[0]); }
  // Integral conversion is modular, so signed values arrive sign-extended.
  static void Write(Word* words, T value) {
    if constexpr (std::is_enum_v<T>)
      words[0] = Word(std::underlying_type_t<T>(value));
    else
      words[0] = Word(value);
  }
};

template <>
struct WordCodec<bool> {
  static constexpr NativeValueShape shape{NativeWordKind::Integer, 1};
  static bool Read(const Word* words) { return words[0] != 0; }
  static void Write(Word* words, bool value) { words[0] = value ? 1 : 0; }
};

template <>
struct WordCodec<float> {
  static constexpr NativeValueShape shape{NativeWordKind::Float, 1};
  static float Read(const Word* words) { return WordToFloat(words[0]); }
  static void Write(Word* words, float value) { words[0] = FloatToWord(value); }
};

template <>
struct WordCodec<const char*> {
  static constexpr NativeValueShape shape{NativeWordKind::Text, 1};
  static const char* Read(const Word* words) { return WordToPointer<const char>(words[0]); }
  static void Write(Word* words, const char* value) { words[0] = PointerToWord(value); }
};

// The vector types, one word per component in field order.
template <typename Vector, typename Component, int Count>
struct ComponentWordCodec {
  static constexpr NativeValueShape shape{NativeWordKind::Words, uint8(Count)};
  static Vector Read(const Word* words) {
    Vector value;
    for (int i = 0; i < Count; ++i) {
      Component component = WordCodec<Component>::Read(words + i);
      std::memcpy(reinterpret_cast<char*>(&value) + i * sizeof(Component), &component, sizeof(Component));
    }
    return value;
  }
  static void Write(Word* words, const Vector& value) {
    for (int i = 0; i < Count; ++i) {
      Component component;
      std::memcpy(&component, reinterpret_cast<const char*>(&value) + i * sizeof(Component), sizeof(Component));
      WordCodec<Component>::Write(words + i, component);
    }
  }
  static_assert(sizeof(Vector) == sizeof(Component) * Count, "components are consecutive fields from x on");
};

template <>
struct WordCodec<float2> : ComponentWordCodec<float2, float, 2> {};
template <>
struct WordCodec<float3> : ComponentWordCodec<float3, float, 3> {};
template <>
struct WordCodec<float4> : ComponentWordCodec<float4, float, 4> {};
template <>
struct WordCodec<quaternion> : ComponentWordCodec<quaternion, float, 4> {};
template <>
struct WordCodec<int2> : ComponentWordCodec<int2, int32, 2> {};
template <>
struct WordCodec<int3> : ComponentWordCodec<int3, int32, 3> {};

template <typename T>
using NativeValue = std::remove_cvref_t<T>;

template <typename T>
constexpr int WordsOf() {
  return WordCodec<NativeValue<T>>::shape.words;
}

// --- function traits ---------------------------------------------------------

template <typename F>
struct FunctionTraits;

template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...)> {
  static constexpr bool member = true;
  using Class = C;
  using Result = R;
  using Arguments = std::tuple<A...>;
};

template <typename C, typename R, typename... A>
struct FunctionTraits<R (C::*)(A...) const> : FunctionTraits<R (C::*)(A...)> {};

template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)> {
  static constexpr bool member = false;
  using Class = void;
  using Result = R;
  using Arguments = std::tuple<A...>;
};

namespace native_detail {

template <typename Arguments>
constexpr bool kTakesBlock = false;
template <>
inline constexpr bool kTakesBlock<std::tuple<Word*>> = true;

// Word offset of each argument after word 0.
template <typename... A>
constexpr auto ArgumentOffsets(std::tuple<A...>*) {
  std::array<int, sizeof...(A) + 1> offsets{};
  int words[] = {0, WordsOf<A>()...};
  for (size_t i = 0; i < sizeof...(A); ++i) offsets[i + 1] = offsets[i] + words[i + 1];
  return offsets;
}

template <auto F>
void Thunk(Entity* object, Word* block) {
  using Traits = FunctionTraits<decltype(F)>;
  using Arguments = typename Traits::Arguments;
  using Result = typename Traits::Result;
  auto call = [&](auto&&... arguments) -> Result {
    if constexpr (Traits::member)
      return (static_cast<typename Traits::Class*>(object)->*F)(std::forward<decltype(arguments)>(arguments)...);
    else
      return F(std::forward<decltype(arguments)>(arguments)...);
  };
  if constexpr (kTakesBlock<Arguments>) {
    static_assert(std::is_void_v<Result>, "a native that takes the block writes its result into it");
    call(block);
  } else {
    constexpr auto offsets = ArgumentOffsets(static_cast<Arguments*>(nullptr));
    auto unpack = [&]<size_t... I>(std::index_sequence<I...>) -> Result {
      return call(WordCodec<NativeValue<std::tuple_element_t<I, Arguments>>>::Read(block + 1 + offsets[I])...);
    };
    constexpr auto indexes = std::make_index_sequence<std::tuple_size_v<Arguments>>();
    if constexpr (std::is_void_v<Result>) {
      unpack(indexes);
    } else {
      Result result = unpack(indexes);
      WordCodec<NativeValue<Result>>::Write(block, result);
    }
  }
}

template <auto F>
constexpr NativeShape MakeShape() {
  using Traits = FunctionTraits<decltype(F)>;
  using Arguments = typename Traits::Arguments;
  using Result = typename Traits::Result;
  NativeShape shape;
  shape.member = Traits::member;
  shape.takesBlock = kTakesBlock<Arguments>;
  if constexpr (!kTakesBlock<Arguments>) {
    static_assert(std::tuple_size_v<Arguments> <= 16, "at most 16 arguments");
    shape.argumentCount = uint8(std::tuple_size_v<Arguments>);
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((shape.arguments[I] = WordCodec<NativeValue<std::tuple_element_t<I, Arguments>>>::shape), ...);
    }(std::make_index_sequence<std::tuple_size_v<Arguments>>());
    if constexpr (!std::is_void_v<Result>) shape.result = WordCodec<NativeValue<Result>>::shape;
  }
  return shape;
}

template <auto F>
inline constexpr NativeShape kShape = MakeShape<F>();

}  // namespace native_detail

template <auto F>
inline constexpr NativeBinding Native{&native_detail::Thunk<F>, &native_detail::kShape<F>};

// --- property accessors ------------------------------------------------------

// Raw values move through untyped buffers laid out as the value's words.
struct PropertyGetter {
  void (*thunk)(Entity* object, void* value) = nullptr;
  int bytes = 0;
  explicit operator bool() const { return thunk != nullptr; }
};

struct PropertySetter {
  void (*thunk)(Entity* object, const void* value) = nullptr;
  int bytes = 0;
  explicit operator bool() const { return thunk != nullptr; }
};

namespace native_detail {

template <typename F>
struct AccessorTraits;

// A field of the object class.
template <typename C, typename T>
struct AccessorTraits<T C::*> {
  using Class = C;
  using Value = T;
};

// T Class::Get() [const]
template <typename C, typename R>
struct AccessorTraits<R (C::*)()> {
  using Class = C;
  using Value = NativeValue<R>;
};
template <typename C, typename R>
struct AccessorTraits<R (C::*)() const> : AccessorTraits<R (C::*)()> {};

// R Class::Set(T) [const]: the result is ignored.
template <typename C, typename R, typename T>
struct AccessorTraits<R (C::*)(T)> {
  using Class = C;
  using Value = NativeValue<T>;
};

// T Get(Class*): a getter shared by unrelated classes.
template <typename C, typename R>
struct AccessorTraits<R (*)(C*)> {
  using Class = C;
  using Value = NativeValue<R>;
};

template <auto G>
void GetterThunk(Entity* object, void* value) {
  using Traits = AccessorTraits<decltype(G)>;
  auto* self = static_cast<typename Traits::Class*>(object);
  using Value = typename Traits::Value;
  if constexpr (std::is_member_object_pointer_v<decltype(G)>) {
    if constexpr (std::is_array_v<Value>)
      std::memcpy(value, self->*G, sizeof(Value));
    else
      WordCodec<Value>::Write(static_cast<Word*>(value), self->*G);
  } else if constexpr (std::is_member_function_pointer_v<decltype(G)>) {
    WordCodec<Value>::Write(static_cast<Word*>(value), (self->*G)());
  } else {
    WordCodec<Value>::Write(static_cast<Word*>(value), G(self));
  }
}

template <auto S>
void SetterThunk(Entity* object, const void* value) {
  using Traits = AccessorTraits<decltype(S)>;
  auto* self = static_cast<typename Traits::Class*>(object);
  using Value = typename Traits::Value;
  if constexpr (std::is_member_object_pointer_v<decltype(S)>) {
    if constexpr (std::is_array_v<Value>)
      std::memcpy(self->*S, value, sizeof(Value));
    else
      self->*S = WordCodec<Value>::Read(static_cast<const Word*>(value));
  } else {
    (self->*S)(WordCodec<Value>::Read(static_cast<const Word*>(value)));
  }
}

// A character array field (a string64) is text: its bytes fill whole words.
template <typename Value>
constexpr int RawBytes() {
  static_assert(!std::is_array_v<Value> || std::is_same_v<std::remove_extent_t<Value>, char>,
                "only character arrays are bound as raw bytes");
  if constexpr (std::is_array_v<Value>)
    return sizeof(Value);
  else
    return WordCodec<Value>::shape.words * int(sizeof(Word));
}

}  // namespace native_detail

template <auto G>
inline constexpr PropertyGetter Getter{&native_detail::GetterThunk<G>,
                                       native_detail::RawBytes<typename native_detail::AccessorTraits<decltype(G)>::Value>()};

template <auto S>
inline constexpr PropertySetter Setter{&native_detail::SetterThunk<S>,
                                       native_detail::RawBytes<typename native_detail::AccessorTraits<decltype(S)>::Value>()};

// --- change listeners --------------------------------------------------------

// Called with the object whose property changed and pointers to the old and the
// new raw value; receiver is the object the member function runs on.
using ChangeListenerThunk = void (*)(Entity* receiver, Entity* object, const void* oldValue, const void* newValue);
using ChangeCallback = void (*)(Entity* object, const void* oldValue, const void* newValue);

namespace native_detail {

template <auto M>
void ListenerThunk(Entity* receiver, Entity* object, const void* oldValue, const void* newValue) {
  using Traits = FunctionTraits<decltype(M)>;
  static_assert(std::is_same_v<typename Traits::Arguments, std::tuple<Entity*, const void*, const void*>>,
                "a change listener takes (Entity* object, const void* oldValue, const void* newValue)");
  (static_cast<typename Traits::Class*>(receiver)->*M)(object, oldValue, newValue);
}

}  // namespace native_detail

template <auto M>
inline constexpr ChangeListenerThunk Listener = &native_detail::ListenerThunk<M>;

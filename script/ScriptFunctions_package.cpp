// The package: one list of words shared by all scripts for passing values
// between them. An int, float, entity or string takes one word, an int2 or
// float2 two, a float3 three. Every word remembers whether "SetPackageString"
// stored it: only such a word reads back as text, and it reads as the text
// given then (a copy kept with the word), never through a pointer that the
// string pool may have reused since. Indexes are checked in 64 bits, so an
// index near INT_MAX never wraps into range; anything out of range leaves the
// package unchanged and reads as 0.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/NativeBinding.h"
#include "core/StringPool.h"
#include "script/ScriptFunctions.h"

namespace script_library {

namespace {

// A script asking for more is refused: the package is a message, not storage.
constexpr int32 kMaxPackageWords = 1 << 20;

struct PackageWord {
  Word word = 0;
  bool isText = false;
  std::string text;  // the stored text, when isText
};

std::vector<PackageWord>& Package() {
  static std::vector<PackageWord> package;
  return package;
}

bool InRange(int32 index, int count) {
  return index >= 0 && int64_t(index) + count <= int64_t(Package().size());
}

// Stores a value's words from the index on, through its codec.
template <typename T>
void Store(int32 index, const T& value) {
  constexpr int count = WordsOf<T>();
  if (!InRange(index, count)) return;
  Word words[count];
  WordCodec<T>::Write(words, value);
  for (int i = 0; i < count; ++i) Package()[size_t(index) + size_t(i)] = PackageWord{words[i], false, {}};
}

// Reads a value's words from the index on; the zero value out of range.
template <typename T>
T Load(int32 index) {
  constexpr int count = WordsOf<T>();
  Word words[count] = {};
  if (InRange(index, count))
    for (int i = 0; i < count; ++i) words[i] = Package()[size_t(index) + size_t(i)].word;
  return WordCodec<T>::Read(words);
}

}  // namespace

int32 PushPackage(int32 size) {
  if (size < 0 || size > kMaxPackageWords) {
    LogPrintf("PushPackage: size %d refused (0..%d words); the package is unchanged", size, kMaxPackageWords);
    return 0;
  }
  Package().resize(size_t(size));
  return 0;
}

int32 PopPackage() { return 0; }
int32 GetPackageSize(int32) { return int32(Package().size()); }

void SetPackageInt(int32, int32 index, int32 value) { Store(index, value); }
void SetPackageInt2(int32, int32 index, int2 value) { Store(index, value); }
void SetPackageFloat(int32, int32 index, float value) { Store(index, value); }
void SetPackageFloat2(int32, int32 index, float2 value) { Store(index, value); }
void SetPackageFloat3(int32, int32 index, float3 value) { Store(index, value); }
void SetPackageEntity(int32, int32 index, ObjectId value) { Store(index, value); }

void SetPackageString(int32, int32 index, const char* value) {
  if (!InRange(index, 1)) return;
  const char* text = value ? value : "";
  Package()[size_t(index)] = PackageWord{PointerToWord(value), true, text};
}

int32 GetPackageInt(int32, int32 index) { return Load<int32>(index); }
int2 GetPackageInt2(int32, int32 index) { return Load<int2>(index); }
float GetPackageFloat(int32, int32 index) { return Load<float>(index); }
float2 GetPackageFloat2(int32, int32 index) { return Load<float2>(index); }
float3 GetPackageFloat3(int32, int32 index) { return Load<float3>(index); }
ObjectId GetPackageEntity(int32, int32 index) { return Load<ObjectId>(index); }

const char* GetPackageString(int32, int32 index) {
  if (!InRange(index, 1) || !Package()[size_t(index)].isText) return StringPoolStore("");
  return StringPoolStore(Package()[size_t(index)].text.c_str());
}

void ResetPackage() { std::vector<PackageWord>().swap(Package()); }

}  // namespace script_library

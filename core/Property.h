#pragma once
// Property: one reflected, named value of a class. The scene reader and writer,
// the editor, the property controller and scripts read and write object state
// only through properties.
//
// A raw value is the value in memory form, laid out as its 64-bit words: one
// word for int, bool, colour, reference and float (32-bit values, ints sign-
// extended, floats in the low half); one word per component for the vectors; a
// whole text pointer for STRING and RESOURCE; 64 bytes of text for STRING64
// (MaxRawValueBytes is enough for any kind). Values are fetched with the bound getter, or, when none
// is bound, through the object's generic hooks (Entity::GetPropertyValue and
// SetPropertyValue); writes likewise.
//
// This is the base of the kinds (one subclass per PropertyType), which supply
// comparison, defaults and the text forms. Accessors and listeners are bound
// with the templates of NativeBinding.h. Calling a property on an object that is
// not of its owner class is undefined.
#include <string>
#include <string_view>
#include <vector>

#include "core/NativeBinding.h"
#include "core/Types.h"
#include "core/ValueType.h"

class ClassType;
class Entity;

// Property kinds; codes of 0x10000 and above are references to objects of the
// class with index code - 0x10000.
enum PropertyType : int {
  PT_INT = 0,
  PT_BOOL = 1,
  PT_REF = 2,
  PT_ENUM = 3,
  PT_BITFIELD = 4,
  PT_COLOR = 5,
  PT_FLOAT = 6,
  PT_VECTOR2I = 7,
  PT_VECTOR2F = 8,
  PT_VECTOR3I = 9,
  PT_VECTOR3F = 10,
  PT_QUATERNION = 11,
  PT_STRING = 12,
  PT_RESOURCE = 13,
  PT_VREF = 14,
  PT_STRING64 = 15,
  PT_CLASS_REF = 0x10000,
};

// Property state flags.
enum : uint32 {
  PROPERTY_CUSTOM = 0x01,       // made by the scene reader for a per-object property set
  PROPERTY_SCRIPT_STATE = 0x02, // set by the Script registration on "scriptstate"
  PROPERTY_INITIAL = 0x04,
  PROPERTY_HAS_DEFAULT = 0x08,
};

constexpr int MaxRawValueWords = 8;
constexpr int MaxRawValueBytes = MaxRawValueWords * int(sizeof(Word));

// Kinds of change listener.
enum ChangeListenerKind {
  LISTENER_ON_CHANGED_OBJECT = 0,  // member function run on the object that changed
  LISTENER_ON_FIXED_OBJECT = 1,    // member function run on a fixed object
  LISTENER_FREE_FUNCTION = 4,
};

struct ChangeListenerEntry {
  int kind = LISTENER_ON_CHANGED_OBJECT;
  ClassType* classFilter = nullptr;  // only objects of this class, when set
  uint32 mask = 0;                   // bits of the first word that must change; 0 = any change
  Entity* fixedObject = nullptr;
  ChangeListenerThunk member = nullptr;
  ChangeCallback callback = nullptr;
};

class Property {
 public:
  Property() = default;
  virtual ~Property() = default;
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  // Stores a default and sets PROPERTY_HAS_DEFAULT; the base keeps none. The
  // value is raw (word form); SetDefault takes a native value and converts it.
  virtual void SetDefaultValue(const void* value);
  template <typename T>
  void SetDefault(const T& value) {
    Word words[MaxRawValueWords] = {};
    static_assert(WordCodec<T>::shape.words <= MaxRawValueWords);
    WordCodec<T>::Write(words, value);
    SetDefaultValue(words);
  }
  // False when no default is stored; kinds with a default compare the current value.
  virtual bool IsAtDefault(Entity* object);
  // Non-zero when two raw values differ.
  virtual int ValuesDiffer(const void* a, const void* b) = 0;
  virtual int GetValueSize() const { return ValueTypeSize(valueType) * int(sizeof(Word)); }
  // Returns the bytes copied.
  virtual int CopyValue(const void* source, void* destination);
  // Out-of-line data a value carries (texts): its size, and a copy of it.
  virtual int GetVariableSize(const void* value);
  virtual int CopyVariable(const void* value, void* buffer);
  virtual void ValueToText(const void* value, std::string& text) = 0;
  virtual void TextToValue(const char* text, void* value) = 0;
  // Parse text and store it on the object; return the value size in bytes.
  virtual int SetFromText(Entity* object, const char* text) = 0;
  // Format the object's current value; return the value size (texts: their length).
  virtual int GetAsText(Entity* object, std::string& text) = 0;
  virtual int GetType() const = 0;
  // Through the bound getter / setter (ReadValue / WriteValue choose).
  virtual void GetValue(Entity* object, void* value);
  virtual void SetValue(Entity* object, const void* value);
  // Interprets the hint after Init (only FLOAT reads its own hint).
  virtual void ParseHint() {}

  // Stores name, hint and accessors, then ParseHint.
  void Init(const char* name, const char* hint, PropertyGetter getter, PropertySetter setter);
  // Through the accessor when one is bound, else the object's generic hook.
  void ReadValue(Entity* object, void* value);
  void WriteValue(Entity* object, const void* value);
  // The same with a native value, converted from and to the word form.
  template <typename T>
  T ReadValueAs(Entity* object) {
    Word words[MaxRawValueWords] = {};
    static_assert(WordCodec<T>::shape.words <= MaxRawValueWords);
    ReadValue(object, words);
    return WordCodec<T>::Read(words);
  }
  template <typename T>
  void WriteValueAs(Entity* object, const T& value) {
    Word words[MaxRawValueWords] = {};
    static_assert(WordCodec<T>::shape.words <= MaxRawValueWords);
    WordCodec<T>::Write(words, value);
    WriteValue(object, words);
  }
  // True when each bound accessor moves exactly GetValueSize bytes.
  bool AccessorsFit() const;

  bool IsEntityReference() const { return IsEntityValueType(valueType); }
  bool IsString() const { return valueType == VT_STRING; }

  void AddChangeListener(Entity* fixedObject, ClassType* classFilter, ChangeListenerThunk function, int kind,
                         uint32 mask);
  void AddChangeCallback(ClassType* classFilter, ChangeCallback function, uint32 mask);
  // Calls every listener whose class filter the object passes and whose mask
  // shares a bit with the change of the first word. Returns the entries visited.
  int NotifyChange(Entity* object, const void* oldValue, const void* newValue);
  // The same for a native value: listeners get it in raw (word) form.
  template <typename T>
  int NotifyChangeOf(Entity* object, const T& oldValue, const T& newValue) {
    if (listeners.empty()) return 0;
    Word oldWords[MaxRawValueWords] = {}, newWords[MaxRawValueWords] = {};
    static_assert(WordCodec<T>::shape.words <= MaxRawValueWords);
    WordCodec<T>::Write(oldWords, oldValue);
    WordCodec<T>::Write(newWords, newValue);
    return NotifyChange(object, oldWords, newWords);
  }
  const std::vector<ChangeListenerEntry>& GetChangeListeners() const { return listeners; }

  ClassType* GetOwner() const { return owner; }
  void SetOwner(ClassType* type) { owner = type; }
  const char* GetName() const { return name.c_str(); }
  std::string_view GetNameView() const { return name; }
  // Cheap for names of other lengths: the scene reader asks for every line.
  bool HasName(std::string_view text) const { return name.size() == text.size() && name == text; }
  const char* GetHint() const { return hint.c_str(); }
  void SetHint(const char* text);
  int GetValueType() const { return valueType; }
  void SetValueType(int code) { valueType = code; }
  uint32 GetStateFlags() const { return stateFlags; }
  void SetStateFlags(uint32 value) { stateFlags = value; }
  bool HasDefault() const { return (stateFlags & PROPERTY_HAS_DEFAULT) != 0; }
  bool HasGetter() const { return bool(getter); }
  bool HasSetter() const { return bool(setter); }
  // Where a custom property's value sits in its object's block of custom
  // values, in 32-bit words (per-object property sets of branches).
  int GetValueOffset() const { return valueOffset; }
  void SetValueOffset(int words) { valueOffset = words; }

 protected:
  ClassType* owner = nullptr;
  std::string name;
  std::string hint;
  int valueType = VT_VOID;
  PropertyGetter getter;
  PropertySetter setter;
  uint32 stateFlags = PROPERTY_INITIAL;
  int valueOffset = 0;
  std::vector<ChangeListenerEntry> listeners;
};

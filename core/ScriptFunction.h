#pragma once
// ScriptFunction: a function scripts and the editor call by name: class methods
// and global script functions. It holds the parsed signature (argument and
// result types with their sizes in words), the bound native and flags.
//
// Every call passes one argument block of 32-bit words: word 0 receives the
// result (a wider result fills words 0 on), the arguments follow from word 1 in
// signature order, each taking its type's size. A string word points at text; an
// entity word holds an object id.
//
// Natives come in two shapes, both bound with Native<&F> (NativeBinding.h): a
// function taking the block itself (Word*), which reads its arguments and writes
// its result, and a typed function whose parameters are unpacked from words 1..
// and whose result is packed into word 0 on. The binding knows its own shape;
// the flag FUNCTION_TAKES_BLOCK is kept as data for scripts and the editor. A
// native whose shape does not match the signature is refused when the function
// is made (logged; the function is left without native).
//
// Also here: the global function list and the named-constant map, both ordered
// data that compiled scripts depend on.
#include <cstddef>
#include <functional>
#include <string>

#include "core/NativeBinding.h"
#include "core/Types.h"

class ClassType;
class Entity;

// Function flags.
enum ScriptFunctionFlags : uint32 {
  FUNCTION_EDITOR_COMMAND = 0x01,  // offered in the editor's call-function menu
  FUNCTION_SCRIPT_METHOD = 0x02,
  FUNCTION_EVENT_HANDLER = 0x04,
  FUNCTION_SIGNAL = 0x08,          // script-defined signal function
  FUNCTION_STATE = 0x10,           // script-defined state function
  FUNCTION_TAKES_BLOCK = 0x40,
  FUNCTION_DEFAULT_FLAGS = 0x47,
  // The registrations' usual combinations.
  FUNCTION_METHOD = FUNCTION_SCRIPT_METHOD | FUNCTION_TAKES_BLOCK,        // a class's script method
  FUNCTION_METHOD_AND_COMMAND = FUNCTION_METHOD | FUNCTION_EDITOR_COMMAND, // also in the call-function menu
  FUNCTION_HANDLER = FUNCTION_EVENT_HANDLER | FUNCTION_TAKES_BLOCK,       // a named event's receiver
};

class ScriptFunction {
 public:
  static constexpr int MaxArguments = 16;

  // Parses the signature ("GetChild(int):Node", "Play", "GetWidth:float").
  ScriptFunction(const char* signature, ClassType* owner, NativeBinding native);
  // A script-defined function: empty signature, filled by the compiler.
  ScriptFunction(ClassType* owner, int codeIndex);
  ScriptFunction(const ScriptFunction&) = delete;
  ScriptFunction& operator=(const ScriptFunction&) = delete;

  // Name, then an optional "(types)" list (commas optional), then an optional
  // ':' and result types separated by ','. Unknown type names become void.
  void ParseSignature(const char* text);
  // ParseSignature of a bare name: a word of letters, digits and '_' that does
  // not start with a digit becomes the name without the tokenizer; any other
  // text is parsed.
  void ParseName(const std::string& text);
  void AddArgumentType(int code);
  void SetResultType(int code);

  // Without a native the object's Entity::CallScriptMethod runs the call. A null
  // block is allowed for functions without arguments; their result is dropped.
  void Call(Entity* object, Word* block);

  const char* GetName() const { return name.c_str(); }
  ClassType* GetOwner() const { return owner; }
  bool HasNative() const { return bool(native); }
  // A native bound as void (Word* block) reads and writes the block itself.
  bool NativeTakesBlock() const { return native.shape && native.shape->takesBlock; }
  uint32 GetFlags() const { return flags; }
  void SetFlags(uint32 value) { flags = value; }
  bool HasFlag(uint32 mask) const { return (flags & mask) != 0; }
  int GetArgumentCount() const { return argumentCount; }
  int GetArgumentWords() const { return argumentWords; }
  int GetArgumentType(int index) const { return argumentTypes[index]; }
  int GetResultCount() const { return resultCount; }
  int GetResultWords() const { return resultWords; }
  int GetResultType() const { return resultType; }
  int GetCodeIndex() const { return codeIndex; }

 private:
  bool NativeFitsSignature(char* mismatch, size_t capacity) const;

  ClassType* owner = nullptr;
  NativeBinding native;
  std::string name;
  uint32 flags = FUNCTION_DEFAULT_FLAGS;
  int argumentCount = 0;
  int argumentWords = 0;
  int resultCount = 0;
  int resultWords = 0;
  int argumentTypes[MaxArguments] = {};
  int resultType = 0;  // the last result type listed
  int codeIndex = -1;  // script-defined functions: entry in the program
};

// Global script functions, in registration order (their positions are ids).
// The list owns them.
void RegisterGlobalFunction(ScriptFunction* function);
int GetGlobalFunctionCount();
// Null when out of range.
ScriptFunction* GetGlobalFunction(int index);
void ClearGlobalFunctions();

// Named integer constants for the script compiler. A name keeps its first value.
void AddScriptConstant(const char* name, int32 value);
bool LookupScriptConstant(const char* name, int32& value);
// Visits every constant in ascending byte order of the names (the order the
// script declaration checksum depends on).
void ForEachScriptConstantInNameOrder(const std::function<void(const std::string& name, int32 value)>& visit);
void ClearScriptConstants();

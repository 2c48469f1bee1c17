#pragma once
// Fixture of the built-in function library tests: the interpreter fixture
// (whose Script registration registers the library and installs its validity
// hook), and calls of
// library functions by name through ScriptFunction::Call with typed arguments.
#include <cstring>
#include <string>

#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "script/ScriptFunctionLibrary.h"
#include "script/VmFixture.h"

class LibraryTest : public VmTest {
 protected:
  // The global function's id; -1 when none has the name.
  static int IdOf(const char* name) {
    for (int id = 0; id < GetGlobalFunctionCount(); ++id)
      if (std::strcmp(GetGlobalFunction(id)->GetName(), name) == 0) return id;
    return -1;
  }

  // Calls the named library function with the arguments packed one word per
  // component, as the interpreter passes them, and reads the result words.
  template <typename Result = int32, typename... Arguments>
  static Result Call(const char* name, Arguments... arguments) {
    Word block[kBlockWords] = {};
    RunInto(block, name, arguments...);
    if constexpr (!std::is_void_v<Result>) return WordCodec<Result>::Read(block);
  }
  template <typename... Arguments>
  static void RunInto(Word* block, const char* name, Arguments... arguments) {
    int id = IdOf(name);
    if (id < 0) {
      ADD_FAILURE() << "no library function " << name;
      return;
    }
    int offset = 1;
    ((WordCodec<NativeValue<Arguments>>::Write(block + offset, arguments), offset += WordsOf<Arguments>()), ...);
    GetGlobalFunction(id)->Call(nullptr, block);
  }

  static constexpr int kBlockWords = 24;
};

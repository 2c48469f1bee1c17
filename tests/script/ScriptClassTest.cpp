// The per-script class "Script_<name>": persistent variables as properties,
// functions as methods, rebuilt only when the declarations differ; the signal
// tables read from it; variable look-up by name.
#include <gtest/gtest.h>

#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "script/ProgramFixture.h"

namespace {

// Records the program events it receives: the id sent with "scriptchanged",
// 0 for "classtypehaschanged".
class ProgramEventEar : public Entity {
 public:
  // Stays null until LoadsAndClassBuildsAreAnnounced creates the class type for the ear and stores
  // it here, and GetClass returns whatever was stored last.
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  // The second word of the block is read as the id that was sent, and it is printed unsigned so it
  // matches std::to_string of GetId in the test.
  void OnScriptChanged(Word* block) { events.push_back("scriptchanged " + std::to_string(uint32(block[1]))); }
  void OnClassChanged(Word*) { events.push_back("classtypehaschanged"); }
  // Events are kept in the order they arrive, and the test compares the whole vector, so a change
  // in the order of the announcements fails it.
  std::vector<std::string> events;
};
ClassType* ProgramEventEar::ClassRecord = nullptr;

class ScriptClassTest : public ProgramTest {};

// Three persistent variables (lives with a range hint, speed with none, target with the signal
// hint) and one plain variable, hidden. Four functions: signal OnHit, state Idle, Add with a
// result and Reset. The tests expect three properties, four methods, one signal input and one
// signal output from this source.
const char* kShape =
    "persist int lives <0,9>\npersist float speed\nint hidden\npersist entity target <signal>\n"
    "signal void OnHit(entity a, entity b, float c)\n{\n}\nstate void Idle()\n{\n}\n"
    "int Add(int a, int b)\n{\n  return a + b\n}\nvoid Reset()\n{\n}\n";

// The symbol table's address is the reference value in these tests: property offsets, method code
// indices and signal addresses are all compared against it.
int SymbolAddress(const ScriptProgram& program, const char* name) {
  return program.GetSymbols().GetSymbol(program.GetSymbols().FindSymbol(name)).address;
}

// Everything of the class that scripts and the editor see, as text.
std::string Describe(const ClassType& type) {
  // Describe lists flags, then properties and methods in their stored order, so comparing two
  // descriptions catches any difference in order, hint, offset, code index or argument types.
  std::string text = std::string(type.GetName()) + " flags " + std::to_string(type.GetFlags()) + "\n";
  for (const Property* property : type.GetOwnProperties())
    text += std::string("property ") + property->GetName() + " type " + std::to_string(property->GetValueType()) +
            " hint '" + property->GetHint() + "' offset " + std::to_string(property->GetValueOffset()) + "\n";
  for (const ScriptFunction* method : type.GetOwnMethods()) {
    text += std::string("method ") + method->GetName() + " flags " + std::to_string(method->GetFlags()) + " code " +
            std::to_string(method->GetCodeIndex()) + " result " + std::to_string(method->GetResultType()) + " (";
    // Each argument type is followed by a space, so a method without arguments prints "()" and Add
    // prints two types before ")".
    for (int i = 0; i < method->GetArgumentCount(); ++i) text += std::to_string(method->GetArgumentType(i)) + " ";
    text += ")\n";
  }
  return text;
}

TEST_F(ScriptClassTest, PersistentVariablesBecomePropertiesAndFunctionsMethods) {
  auto program = LoadSource("shape.script", kShape);
  ClassType* type = program->GetScriptClass();
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName(), "Script_shape");
  EXPECT_EQ(FindClass("Script_shape"), type);
  EXPECT_EQ(type->GetParent(), Script::ClassRecord);
  EXPECT_TRUE(type->HasFlag(0x02) && type->HasFlag(0x80));

  const std::vector<Property*>& properties = type->GetOwnProperties();
  // With hidden left out, the remaining variables keep their declaration order: lives, speed,
  // target.
  ASSERT_EQ(properties.size(), 3u);  // "hidden" is not persistent
  const struct {
    const char* name;
    int type;
    const char* hint;
  } expectedProperties[] = {{"lives", VT_INT, "0,9"},
                            {"speed", VT_FLOAT, ""},
                            {"target", VT_ENTITY_OF_CLASS + Entity::ClassRecord->GetClassIndex(), "signal"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(properties[i]->GetName(), expectedProperties[i].name);
    EXPECT_EQ(properties[i]->GetValueType(), expectedProperties[i].type);
    EXPECT_STREQ(properties[i]->GetHint(), expectedProperties[i].hint);
    // A property's value offset is the variable's own address, so the property reads and writes
    // the script's variable words directly.
    EXPECT_EQ(properties[i]->GetValueOffset(), SymbolAddress(*program, expectedProperties[i].name));
  }
  // Each of the three persistent variables takes one word.
  EXPECT_EQ(program->GetPersistentWordCount(), 3);

  // Methods keep declaration order: OnHit, Idle, Add, Reset.
  const std::vector<ScriptFunction*>& methods = type->GetOwnMethods();
  ASSERT_EQ(methods.size(), 4u);
  const struct {
    const char* name;
    uint32 flags;
    int arguments;
  } expectedMethods[] = {{"OnHit", FUNCTION_SCRIPT_METHOD | FUNCTION_SIGNAL, 3},
                         {"Idle", FUNCTION_SCRIPT_METHOD | FUNCTION_STATE | FUNCTION_EDITOR_COMMAND, 0},
                         {"Add", FUNCTION_SCRIPT_METHOD, 2},
                         {"Reset", FUNCTION_SCRIPT_METHOD | FUNCTION_EDITOR_COMMAND, 0}};
  // The declaration's own flags come along (a script function handles the
  // event of its name).
  const uint32 declared = FUNCTION_EVENT_HANDLER;
  // The mask 0x1F keeps only the low five flag bits. Among these functions, only Idle and Reset,
  // the void functions without arguments, are expected to carry FUNCTION_EDITOR_COMMAND.
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expectedMethods[i].name);
    EXPECT_STREQ(methods[i]->GetName(), expectedMethods[i].name);
    // No method has a native, so each one runs script code starting at its code index.
    EXPECT_FALSE(methods[i]->HasNative());
    EXPECT_EQ(methods[i]->GetFlags() & 0x1F, expectedMethods[i].flags | declared);
    EXPECT_EQ(methods[i]->GetArgumentCount(), expectedMethods[i].arguments);
    EXPECT_EQ(methods[i]->GetCodeIndex(), SymbolAddress(*program, expectedMethods[i].name));
  }
  // Only Add is checked for its result type and for an argument type.
  EXPECT_EQ(methods[2]->GetResultType(), VT_INT);
  EXPECT_EQ(methods[2]->GetArgumentType(1), VT_INT);
}

TEST_F(ScriptClassTest, TheCachesRebuildTheSameClass) {
  auto compiled = LoadSource("shape.script", kShape);
  std::string fromSource = Describe(*compiled->GetScriptClass());
  // Both the fixture's list and the local pointer are dropped, so that Load builds a new program
  // from the caches. A "Compiling" line in the log would show that it recompiled instead.
  programs.clear();
  compiled.reset();
  LogRecorder log;
  auto cached = Load("shape.script");
  ASSERT_FALSE(log.Contains("Compiling"));
  EXPECT_EQ(Describe(*cached->GetScriptClass()), fromSource);
  EXPECT_EQ(cached->GetPersistentWordCount(), 3);
  // The signal tables are restored from the caches as well, not only the class.
  EXPECT_EQ(cached->GetSignalInputCount(), 1);
  EXPECT_EQ(cached->GetSignalOutputCount(), 1);
}

TEST_F(ScriptClassTest, TheClassIsRebuiltInPlaceOnlyWhenTheDeclarationsDiffer) {
  auto program = LoadSource("shape.script", kShape);
  ClassType* type = program->GetScriptClass();
  // Building again with unchanged declarations reports SCRIPT_CLASS_UNCHANGED.
  EXPECT_EQ(program->BuildScriptClass(), SCRIPT_CLASS_UNCHANGED);
  // A longer OnHit moves the others: same members, new code addresses.
  WriteSource("shape.script",
              std::string(kShape).replace(std::string(kShape).find("{\n}\nstate"), 4, "{\n  int x = 1\n}\n"));
  program->Load();
  // After the reload the same ClassType object is kept, and Add's code index follows its new
  // address.
  EXPECT_EQ(program->GetScriptClass(), type);
  EXPECT_EQ(type->FindMethod("Add", false)->GetCodeIndex(), SymbolAddress(*program, "Add"));
  // Another argument changes the method.
  WriteSource("shape.script", "int Add(int a, int b, int c)\n{\n  return a + b + c\n}\n");
  program->Load();
  EXPECT_EQ(program->GetScriptClass(), type);
  EXPECT_EQ(type->FindMethod("Add", false)->GetArgumentCount(), 3);
  EXPECT_TRUE(type->GetOwnProperties().empty());
  EXPECT_EQ(program->GetSignalInputCount(), 0);
}

TEST_F(ScriptClassTest, SignalTablesAndVariableLookUp) {
  auto program = LoadSource("shape.script", kShape);
  ASSERT_EQ(program->GetSignalInputCount(), 1);
  EXPECT_STREQ(program->GetSignalInputName(0), "OnHit");
  EXPECT_STREQ(program->GetSignalInputName(1), "<none>");
  EXPECT_EQ(program->GetSignalInputAddress(0), SymbolAddress(*program, "OnHit"));
  ASSERT_EQ(program->GetSignalOutputCount(), 1);
  EXPECT_EQ(program->GetSignalOutputSymbol(0)->name, "target");
  EXPECT_EQ(program->GetSignalOutputSymbol(1), nullptr);
  EXPECT_EQ(program->GetSignalOutputAddress(0), SymbolAddress(*program, "target"));

  EXPECT_EQ(program->FindVariableAddress("speed", nullptr), SymbolAddress(*program, "speed"));
  // "HIDDEN" still finds hidden, so the lookup ignores case. With Add as the scope, a name that is
  // not local to Add resolves to the global variable.
  EXPECT_EQ(program->FindVariableAddress("HIDDEN", "Add"), SymbolAddress(*program, "hidden"));
  // A name that is not found gives -1.
  EXPECT_EQ(program->FindVariableAddress("missing", nullptr), -1);
}

TEST_F(ScriptClassTest, LoadsAndClassBuildsAreAnnounced) {
  auto* type = new ClassType("ProgramEventEar", nullptr, &ProgramEventEar::ClassRecord);
  ProgramEventEar::ClassRecord = type;
  type->SetParent(Entity::ClassRecord);
  // The handler is declared with an entity argument, and OnScriptChanged reads that argument as
  // block[1].
  type->AddMethod("scriptchanged(entity)", Native<&ProgramEventEar::OnScriptChanged>, FUNCTION_HANDLER);
  type->AddMethod("classtypehaschanged", Native<&ProgramEventEar::OnClassChanged>, FUNCTION_HANDLER);
  auto ear = std::make_unique<ProgramEventEar>();
  SubscribeToEvent("scriptchanged", ear.get());
  SubscribeToEvent("classtypehaschanged", ear.get());

  auto compiled = LoadSource("shape.script", kShape);
  // A non-zero id keeps the "scriptchanged" text distinct from a zero that was sent.
  ASSERT_NE(compiled->GetId(), 0u);
  // Compiling announces the class change before the script change.
  std::vector<std::string> expected = {"classtypehaschanged", "scriptchanged " + std::to_string(compiled->GetId())};
  EXPECT_EQ(ear->events, expected);
  ear->events.clear();
  // A build that changes nothing announces nothing.
  EXPECT_EQ(compiled->BuildScriptClass(), SCRIPT_CLASS_UNCHANGED);
  EXPECT_TRUE(ear->events.empty());

  // A load from the caches announces both events again, in the same order.
  auto cached = Load("shape.script");
  expected = {"classtypehaschanged", "scriptchanged " + std::to_string(cached->GetId())};
  EXPECT_EQ(ear->events, expected);
  // Both subscriptions are removed before ear is destroyed at the end of the test.
  UnsubscribeFromEvent("scriptchanged", ear.get());
  UnsubscribeFromEvent("classtypehaschanged", ear.get());
}

// At most eight of each kind of signal pin.
TEST_F(ScriptClassTest, SignalTablesStopAtEight) {
  std::string source;
  for (int i = 0; i < 10; ++i) {
    // The hint is written "<SIGNAL>" in capitals here, and the outputs are still counted, so the
    // hint is recognised without regard to case.
    source += "persist entity out" + std::to_string(i) + " <SIGNAL>\n";
    source += "signal void In" + std::to_string(i) + "(entity a, entity b, float c)\n{\n}\n";
  }
  auto program = LoadSource("many.script", source);
  EXPECT_EQ(program->GetSignalInputCount(), 8);
  EXPECT_EQ(program->GetSignalOutputCount(), 8);
  // Ten of each kind are declared, and the first eight in declaration order are kept, so input 7
  // is In7.
  EXPECT_STREQ(program->GetSignalInputName(7), "In7");
}

}  // namespace

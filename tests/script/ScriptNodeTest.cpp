// The Script node driven frame by frame: states, sleep, the "update"
// function, pending state changes, signals, methods, properties, ids and the
// events every Script node hears.
#include <gtest/gtest.h>

#include "core/Property.h"
#include "core/PropertyFactory.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "resources/ResourceRegistry.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/NamedEvents.h"
#include "script/ScriptNodeFixture.h"

namespace {

TEST_F(ScriptNodeTest, ANodeWithoutUpdateOrStateDoesNothingPerFrame) {
  Script* script = Load("idle.script", "int n\nvoid f()\n{\n  n = 1\n}\n");
  for (int mode : {UPDATE_GAME, UPDATE_EDITOR}) script->Update(0.1f, mode);
  EXPECT_EQ(script->GetState(), SCRIPT_READY);
  EXPECT_EQ(script->GetTask(), nullptr);
  EXPECT_EQ(Int(script, "n"), 0);
}

TEST_F(ScriptNodeTest, ASleepWakesOnTheThirdUpdateWithTheSleptTime) {
  Script* script = Load("sleeper.script",
                        "float woke\nint after\nstate void Main()\n{\n  woke = sleep 0.5\n  after = 1\n  sleep\n}\n");
  script->GotoState("Main");
  EXPECT_EQ(script->GetState(), SCRIPT_RUNNING);
  script->Update(0.2f, UPDATE_GAME);  // runs and falls asleep
  ASSERT_EQ(script->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(script->GetSleepDuration(), 0.5f);
  script->Update(0.2f, UPDATE_GAME);
  script->Update(0.2f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "after"), 0);
  script->Update(0.2f, UPDATE_GAME);  // 0.6 >= 0.5: wakes and runs on in this update
  EXPECT_EQ(Int(script, "after"), 1);
  EXPECT_FLOAT_EQ(Float(script, "woke"), 0.6f);
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  // The editor never drives the task.
  script->WakeUp();
  script->Update(0.2f, UPDATE_EDITOR);
  EXPECT_EQ(script->GetState(), SCRIPT_RUNNING);
}

// A function that runs on the sleeping task and wakes its own node: the slept
// time goes in where the sleep resumes, below the function's words, so the
// function's locals and the sleep's value both stay right.
TEST_F(ScriptNodeTest, AFunctionRunOnTheSleepingTaskWakesItsOwnNode) {
  const char* source =
      "float woke\nint seen\nstate void Main()\n{\n  int before = 3\n  woke = sleep 5.0\n  seen += before\n"
      "  sleep\n}\n"
      "void Poke()\n{\n  self.WakeUp()\n  int x = 7\n  seen = x\n}\n"
      "void Helper(int k)\n{\n  int a = k\n  self.WakeUp()\n  int b = 2\n  seen = a * 10 + b\n}\n"
      "void PokeDeep(int k)\n{\n  Helper(k + 1)\n}\n";
  struct Case {
    const char* function;
    std::vector<Word> arguments;
    int seen;  // after the call, before the sleep resumes
  } cases[] = {{"Poke", {}, 7}, {"PokeDeep", {IntToWord(4)}, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    scripts.clear();
    Script* script = Load("waker.script", source);
    script->GotoState("Main");
    for (int i = 0; i < 3; ++i) script->Update(0.25f, UPDATE_GAME);
    ASSERT_EQ(script->GetState(), SCRIPT_SLEEPING);
    std::vector<Word> arguments = c.arguments;
    ASSERT_TRUE(script->CallFunction(Symbol(script, c.function)->address, 0, arguments.data(), int(arguments.size()), 0));
    EXPECT_EQ(script->GetState(), SCRIPT_RUNNING);
    EXPECT_EQ(Int(script, "seen"), c.seen);
    script->Update(0.25f, UPDATE_GAME);
    EXPECT_EQ(Float(script, "woke"), 0.5f) << "slept in the second and third update";
    EXPECT_EQ(Int(script, "seen"), c.seen + 3);
    EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
    EXPECT_EQ(script->GetTask()->data.GetSize(), 1) << "only the state's local";
  }
}

TEST_F(ScriptNodeTest, UpdateRunsInTheEditorOnlyWithTwoParameters) {
  struct Case {
    const char* source;
    int gameCalls, editorCalls;
  } cases[] = {
      {"int calls\nint lastMode\nvoid update(float t)\n{\n  calls++\n}\n", 1, 0},
      {"int calls\nint lastMode\nvoid update(float t, int mode)\n{\n  calls++\n  lastMode = mode\n}\n", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Script* script = Load("updater.script", c.source);
    script->Update(0.1f, UPDATE_GAME);
    EXPECT_EQ(Int(script, "calls"), c.gameCalls);
    script->Update(0.1f, UPDATE_EDITOR);
    EXPECT_EQ(Int(script, "calls"), c.gameCalls + c.editorCalls);
    if (c.editorCalls) {
      EXPECT_EQ(Int(script, "lastMode"), UPDATE_EDITOR);
    }
    scripts.clear();
  }
}

TEST_F(ScriptNodeTest, AFailingEditorUpdatePutsTheNodeIntoErrorForGood) {
  AnswerAllBoxes boxes;
  Script* script = Load("broken.script",
                        "int calls\nint a[2]\nint k\nvoid update(float t, int mode)\n{\n  calls++\n  k = 5\n  a[k] = 1\n}\n");
  script->Update(0.1f, UPDATE_EDITOR);
  EXPECT_EQ(boxes.count, 1);
  EXPECT_EQ(script->GetState(), SCRIPT_ERROR);
  script->Update(0.1f, UPDATE_EDITOR);
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "calls"), 1);
}

TEST_F(ScriptNodeTest, AWrongUpdateSignatureIsLogged) {
  LogRecorder log;
  Load("wrong.script", "void update()\n{\n}\n");
  EXPECT_TRUE(log.Contains("Invalid number of params on function 'update'. (float) or (float,int) expected."));
}

TEST_F(ScriptNodeTest, AGotoFromCodeWaitsForTheNextUpdateWithItsArgumentWords) {
  // Eight quaternions: 32 argument words, the most a pending state holds.
  std::string source = "quaternion q\nquaternion got\nint started\n";
  source += "state void Big(quaternion a, quaternion b, quaternion c, quaternion d, quaternion e, quaternion f, "
            "quaternion g, quaternion h)\n{\n  started++\n  got = h\n  sleep\n}\n";
  source += "void Kick()\n{\n  q = GetRotationZ(0.5)\n  goto Big(q, q, q, q, q, q, q, q)\n}\n";
  Script* script = Load("goto.script", source);
  script->Call("Kick");
  EXPECT_EQ(script->GetPendingState(), Symbol(script, "Big")->address);
  EXPECT_EQ(script->GetPendingArguments().size(), 32u);
  EXPECT_EQ(Int(script, "started"), 0);
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "started"), 1);
  EXPECT_EQ(script->GetPendingState(), -1);
  EXPECT_STREQ(script->GetCurrentState(), "Big");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Variable(script, "got", i), Variable(script, "q", i)) << i;
}

TEST_F(ScriptNodeTest, StateMethodsMoveTheTask) {
  Script* script = Load("states.script",
                        "int innerRuns\nint outerRuns\nstate void Outer()\n{\n  outerRuns++\n  sleepframe\n  outerRuns++\n  sleep\n}\n"
                        "state void Inner()\n{\n  innerRuns++\n}\n");
  script->GotoState("Outer");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "outerRuns"), 1);
  EXPECT_STREQ(script->GetCurrentState(), "Outer");
  // A pushed state runs over the interrupted one, which goes on (with the
  // value its wake-up pushed) when it returns.
  script->WakeUp();
  script->PushState("Inner");
  EXPECT_STREQ(script->GetCurrentState(), "Inner");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "innerRuns"), 1);
  EXPECT_EQ(Int(script, "outerRuns"), 2);
  EXPECT_STREQ(script->GetCurrentState(), "Outer");
  script->PopAllStates();
  EXPECT_EQ(script->GetState(), SCRIPT_READY);
  EXPECT_STREQ(script->GetCurrentState(), "");
  // An unknown name: GotoState leaves an empty running task, PushState nothing.
  script->GotoState("Missing");
  EXPECT_EQ(script->GetState(), SCRIPT_RUNNING);
  EXPECT_EQ(script->GetTask()->GetCallDepth(), 0);
  script->PushState("Missing");
  EXPECT_EQ(script->GetTask()->GetCallDepth(), 0);
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(Int(script, "innerRuns"), 1);
}

TEST_F(ScriptNodeTest, DebugLinesShowTheStateAndLine) {
  Script* script = Load("debug.script", "state void Wait()\n{\n  sleep\n}\n");
  EXPECT_EQ(script->GetDebugInfoCount(), 3);
  EXPECT_EQ(script->GetDebugInfo(1), "line: not running");
  script->GotoState("Wait");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(script->GetDebugInfo(0), "SLEEPING Wait");
  EXPECT_EQ(script->GetDebugInfo(1), "line: 3");
  EXPECT_EQ(script->GetDebugInfo(2), "callstack:");
  EXPECT_EQ(script->GetDebugInfo(3), "");
  FixedString name;
  EXPECT_STREQ(script->FillImplicitName(name), "debug");
}

TEST_F(ScriptNodeTest, SignalsOnNamedPinsCallTheirFunctions) {
  Script* script = Load("pins.script",
                        "float sum\nentity from\nsignal void Open(entity caller, entity activator, float value)\n{\n"
                        "  sum = sum + value\n  from = caller\n}\n"
                        "signal void Close(entity caller, entity activator, float value)\n{\n  sum = sum - value\n}\n");
  ASSERT_EQ(script->GetNumInputs(), 2);
  EXPECT_STREQ(script->GetInputName(0), "Open");
  EXPECT_STREQ(script->GetInputName(1), "Close");
  EXPECT_STREQ(script->GetInputName(2), "");
  ::Node* sender = MakeNode(7);
  for (auto [pin, value] : {std::pair{0, 2.0f}, std::pair{1, 0.5f}, std::pair{5, 100.0f}}) {
    Signal signal;
    signal.caller = ObjectRef::FromId(sender->GetId());
    signal.target = ObjectRef::FromId(script->GetId() | (ObjectId(pin) << 28));
    signal.value = value;
    script->ReceiveSignal(signal);
  }
  EXPECT_FLOAT_EQ(Float(script, "sum"), 1.5f);
  EXPECT_EQ(ObjectId(uint32(Variable(script, "from"))), sender->GetId());
}

TEST_F(ScriptNodeTest, SignalOutputsStoreTheirTargetsInTheirVariables) {
  Script* script = Load("outputs.script", "persist entity onOpen <signal>\npersist entity plain\n");
  ASSERT_EQ(script->GetNumOutputs(), 1);
  EXPECT_STREQ(script->GetOutputName(0), "onOpen");
  EXPECT_STREQ(script->GetOutputName(1), "");
  ::Node* target = MakeNode(60);
  ObjectRef pinned = ObjectRef::FromId(target->GetId() | (ObjectId(2) << 28));
  script->SetOutputTarget(0, pinned);
  EXPECT_EQ(uint32(Variable(script, "onOpen")), uint32(pinned.GetId()));
  EXPECT_EQ(script->GetOutputTarget(0).GetId(), pinned.GetId());
  EXPECT_EQ(script->GetOutputTarget(1).GetId(), 0u);
  EXPECT_EQ(Variable(script, "plain"), 0u);
}

TEST_F(ScriptNodeTest, MethodsCalledByNameReachTheCurrentStatesOwnFunction) {
  Script* script = Load("methods.script",
                        "int hits\nint stateHits\nint Hit(int by)\n{\n  hits = hits + by\n  return hits\n}\n"
                        "state void Guard()\n{\n  sleep\n}\n");
  ScriptFunction hit(Script::ClassRecord, Symbol(script, "Hit")->address);
  hit.ParseSignature("Hit(int):int");
  Word block[2] = {0, IntToWord(3)};
  script->CallScriptMethod(&hit, block);
  EXPECT_EQ(int32(block[0]), 3);
  // In a state without its own "Guard.Hit" the plain function answers.
  script->GotoState("Guard");
  script->Update(0.1f, UPDATE_GAME);
  block[1] = IntToWord(4);
  script->CallScriptMethod(&hit, block);
  EXPECT_EQ(int32(block[0]), 7);
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  // A state function is never called as a method.
  LogRecorder log;
  ScriptFunction guard(Script::ClassRecord, Symbol(script, "Guard")->address);
  guard.ParseSignature("Guard");
  guard.SetFlags(guard.GetFlags() | FUNCTION_STATE);
  script->CallScriptMethod(&guard, block);
  EXPECT_TRUE(log.Contains("Warning: Trying to call a state function"));
}

TEST_F(ScriptNodeTest, PersistVariablesAsPropertiesCallPropertyChanged) {
  Script* script = Load("persist.script",
                        "persist float speed\nint changes\nvoid property_changed()\n{\n  changes++\n}\n");
  std::unique_ptr<Property> property(CreatePropertyForValueType(VT_FLOAT));
  property->SetValueOffset(Symbol(script, "speed")->address);
  float value = 2.5f;
  Word word = FloatToWord(value);
  script->SetPropertyValue(property.get(), &word);
  EXPECT_FLOAT_EQ(Float(script, "speed"), 2.5f);
  EXPECT_EQ(Int(script, "changes"), 1);
  Word read = 0;
  script->GetPropertyValue(property.get(), &read);
  EXPECT_EQ(read, word);
}

TEST_F(ScriptNodeTest, DeletingANodeZeroesVariablesButNotArrayElements) {
  Script* script = Load("refs.script", "Node target\nNode list[2]\nNode other\n");
  ::Node* doomed = MakeNode(20);
  ::Node* kept = MakeNode(21);
  Variable(script, "target") = Word(uint32(doomed->GetId()));
  Variable(script, "list", 1) = Word(uint32(doomed->GetId()));
  Variable(script, "other") = Word(uint32(kept->GetId()));
  script->RebuildEntityReferences();
  EXPECT_EQ(script->GetEntityReferenceCount(), 4);
  ObjectId doomedId = doomed->GetId();
  nodes.front().release()->Destroy();  // sends "nodedeletion"
  nodes.erase(nodes.begin());
  EXPECT_EQ(Variable(script, "target"), 0u);
  EXPECT_EQ(ObjectId(uint32(Variable(script, "list", 1))), doomedId);
  EXPECT_EQ(ObjectId(uint32(Variable(script, "other"))), kept->GetId());
}

TEST_F(ScriptNodeTest, IdsFollowAnEntityMovedIntoAnotherIdSystem) {
  Script* script = Load("follow.script", "Node target\nNode list[2]\n");
  ::Node* node = MakeNode(30);
  Variable(script, "target") = Word(uint32(node->GetId()));
  // The pin bits of a stored signal target stay with the word.
  Variable(script, "list", 0) = Word(uint32(node->GetId()) | (3u << 28));
  script->RebuildEntityReferences();
  ObjectId moved = MakeObjectId(5, 31);
  node->SetId(moved);
  EXPECT_EQ(ObjectId(uint32(Variable(script, "target"))), moved);
  EXPECT_EQ(uint32(Variable(script, "list", 0)), uint32(moved) | (3u << 28));
}

TEST_F(ScriptNodeTest, PlayOnAScriptThatIsNotLinkedAsksAndNoRefusesThePlay) {
  Script* script = Load("unlinked.script", "void f()\n{\n}\n");
  ASSERT_EQ(script->GetProgram()->GetStatus(), PROGRAM_LINKED);
  size_t boxes = DialogAnswerer::Instance().Shown().size();
  EXPECT_TRUE(SendEvent("play", nullptr, false));
  EXPECT_EQ(DialogAnswerer::Instance().Shown().size(), boxes);
  const std::pair<ProgramStatus, const char*> cases[] = {
      {PROGRAM_COMPILED, "is not linked correctly (externals are unresolved)"},
      {PROGRAM_COMPILE_FAILED, "is not compiled correctly"},
  };
  for (auto [status, text] : cases) {
    SCOPED_TRACE(text);
    script->GetProgram()->SetStatus(status);
    DialogAnswerer::Instance().Expect(1);  // No
    EXPECT_FALSE(SendEvent("play", nullptr, false));
    EXPECT_NE(LastBoxText().find(text), std::string::npos);
    const platform::DialogRequest& box = DialogAnswerer::Instance().Shown().back();
    EXPECT_EQ(box.title, "Script alert!");
    EXPECT_EQ(box.buttons, "Yes#No");
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_EQ(box.icon, platform::DialogIcon::Warning);
    DialogAnswerer::Instance().Expect(0);  // Yes
    EXPECT_TRUE(SendEvent("play", nullptr, false));
  }
}

TEST_F(ScriptNodeTest, NodesNamingOneFileShareItsProgram) {
  Script* a = Load("shared.script", "int n\n");
  Script* b = Load("shared.script", "int n\n");
  EXPECT_EQ(a->GetProgram(), b->GetProgram());
  EXPECT_EQ(FindScriptByName("SHARED"), a);
  EXPECT_EQ(FindScriptByName("nothing"), nullptr);
  EXPECT_STREQ(a->GetScriptFile(), "shared.script");
  // Another file drops the task and the old values.
  Variable(a, "n") = 9;
  a->SetScriptFile(temp.Path("idle.script").c_str());
  EXPECT_EQ(a->GetVariables()[0], 0u);
}

}  // namespace

namespace {

TEST_F(ScriptNodeTest, TheScriptGroupRegistersItsClassesMethodsAndProperties) {
  RegisterScriptClass();
  RegisterScriptSystemClass();
  ASSERT_NE(FindClass("ScriptSystem"), nullptr);
  EXPECT_LT(Script::ClassRecord->GetClassIndex(), FindClass("ScriptSystem")->GetClassIndex());
  // The editor's two recompile commands and the resource kind.
  EXPECT_EQ(GetEditorCommandHandlerCount(), 2);
  EXPECT_TRUE(IsResourceExtension("script"));

  ClassType* type = Script::ClassRecord;
  EXPECT_EQ(type->GetCategory(), "Behaviour");
  EXPECT_NE(type->GetFlags() & CLASS_UPDATE_IN_EDITOR, 0u);
  EXPECT_NE(type->GetCleanupHook(), nullptr);
  Property* state = type->FindProperty("scriptstate");
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->GetStateFlags() & PROPERTY_SCRIPT_STATE, 0u);
  ASSERT_NE(type->FindProperty("scriptfile"), nullptr);
  const std::pair<const char*, uint32> methods[] = {
      {"scriptchanged", 68}, {"nodedeletion", 68}, {"play", 68},         {"WakeUp", 65},
      {"Call", 66},          {"GotoState", 66},    {"PushState", 66},    {"PopAllStates", 66},
      {"GetCurrentState", 66},
  };
  for (auto [name, flags] : methods) {
    ScriptFunction* method = type->FindMethod(name, false);
    ASSERT_NE(method, nullptr) << name;
    EXPECT_EQ(method->GetFlags(), flags) << name;
  }
}

}  // namespace

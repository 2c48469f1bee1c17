// The Script node as its program's resource holder and as an object of the
// program's own class: one shared program per file, named events reaching
// script functions (state-qualified ones included), persist variables as real
// properties of the node and through a scene file, and the editor's two
// recompile commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/ClassType.h"
#include "core/PathHelpers.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "resources/ResourceRegistry.h"
#include "scene/EditorCommandHandlers.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneLoader.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"

namespace {

using ScriptNodeClassTest = ScriptNodeTest;

TEST_F(ScriptNodeClassTest, EveryNodeOfAFileHoldsTheOneRegisteredProgramUntilTheLastLetsGo) {
  Script* a = Load("shared.script", "int n\n");
  Script* b = Load("shared.script", "int n\n");
  ScriptProgram* program = a->GetProgram();
  ASSERT_EQ(b->GetProgram(), program);
  EXPECT_EQ(program->GetRefCount(), 2);
  EXPECT_EQ(FindRegisteredResource("shared.script"), program);
  EXPECT_STREQ(a->GetScriptFile(), "shared.script");
  // Named by its relative name the file is the same program.
  Script* c = Load("shared.script", "int n\n");
  c->SetScriptFile("SHARED.script");
  EXPECT_EQ(c->GetProgram(), program);
  EXPECT_EQ(program->GetRefCount(), 3);
  scripts.pop_back();
  scripts.pop_back();
  EXPECT_EQ(program->GetRefCount(), 1);
  a->SetScriptFile("");
  EXPECT_EQ(a->GetProgram(), nullptr);
  EXPECT_EQ(FindRegisteredResource("shared.script"), nullptr);
  EXPECT_EQ(GetScriptProgram("", nullptr), nullptr);
}

TEST_F(ScriptNodeClassTest, AMissingFileGivesAProgramWithoutCodeThatLoadsOnceTheFileAppears) {
  LogRecorder log;
  auto* script = static_cast<Script*>(Script::ClassRecord->CreateInstance());
  script->SetId(MakeObjectId(0, nextNumber++));
  scripts.emplace_back(script);
  script->SetScriptFile("later.script");
  ScriptProgram* program = script->GetProgram();
  ASSERT_NE(program, nullptr);
  EXPECT_TRUE(program->IsFileMissing());
  EXPECT_FALSE(program->HasCode());
  EXPECT_TRUE(log.Contains("Missing resource: \"later.script\""));
  script->GotoState("Main");
  script->Update(0.1f, UPDATE_GAME);
  EXPECT_EQ(script->GetTask(), nullptr);
  temp.Write("later.script", "int n\nvoid f()\n{\n  n = 4\n}\n");
  EXPECT_TRUE(RecompileScriptsCommand(40043, 0));
  EXPECT_TRUE(program->HasCode());
  script->Call("f");
  EXPECT_EQ(Int(script, "n"), 4);
}

TEST_F(ScriptNodeClassTest, AnIncludeNamesItsScriptWithoutRegardToCase) {
  SetScriptSearchPath(temp.Path("").c_str(), true);
  Script* counter = Load("Counter.script", "int count\nint Step(int by)\n{\n  count += by\n  return count\n}\n");
  Script* user = Load("user.script",
                      "include COUNTER\nScript other\nint main()\n{\n  return other.Step(2)\n}\n");
  EXPECT_EQ(user->GetProgram()->GetStatus(), PROGRAM_LINKED);
  Variable(user, "other") = Word(uint32(counter->GetId()));
  Word result[1] = {0};
  ASSERT_TRUE(user->CallFunction(Symbol(user, "main")->address, 0, result, 0, 1));
  EXPECT_EQ(int32(result[0]), 2);
  EXPECT_EQ(Int(counter, "count"), 2);
}

TEST_F(ScriptNodeClassTest, TheNodesClassIsItsProgramsOwnClassBelowScript) {
  Script* script = Load("lamp.script", "persist float speed\nvoid Blink()\n{\n}\n");
  ClassType* type = script->GetClass();
  ASSERT_NE(type, Script::ClassRecord);
  EXPECT_STREQ(type->GetName(), "Script_lamp");
  EXPECT_STREQ(type->GetShortName(), "Script");
  EXPECT_EQ(type->GetParent(), Script::ClassRecord);
  EXPECT_EQ(CastToScript(script), script);
  EXPECT_EQ(script->FindProperty("speed"), type->FindProperty("speed"));
  EXPECT_NE(script->FindProperty("scriptfile"), nullptr);
  ScriptFunction* blink = script->FindMethod("Blink");
  ASSERT_NE(blink, nullptr);
  EXPECT_EQ(blink->GetOwner(), type);
  EXPECT_NE(script->FindMethod("WakeUp"), nullptr);
  // Listed once, by the Script class; found by its class name.
  EXPECT_EQ(Script::ClassRecord->GetNumInstances(), 1);
  EXPECT_EQ(script->FindByClassName("Script_lamp"), script);
  // Objects of one C++ type with different classes: a walk must ask each node.
  EXPECT_TRUE(type->HasFlag(CLASS_RECORD_PER_OBJECT));
  // Without a program the node is a plain Script.
  script->SetScriptFile("");
  EXPECT_EQ(script->GetClass(), Script::ClassRecord);
  EXPECT_TRUE(Script::ClassRecord->HasFlag(CLASS_RECORD_PER_OBJECT));
}

TEST_F(ScriptNodeClassTest, NamedEventsReachTheScriptFunctionOfTheCurrentState) {
  Script* script = Load("guard.script",
                        "int plain\nint guarded\nint last\n"
                        "state void Guard()\n{\n  sleep\n}\n"
                        "void start()\n{\n  plain++\n}\n"
                        "void Guard.start()\n{\n  guarded++\n}\n"
                        "int Hit(int by)\n{\n  last = by\n  return by\n}\n"
                        "int Guard.Hit(int by)\n{\n  last = 0 - by\n  return 0 - by\n}\n");
  // "start" comes through the event bus to the node's subscription.
  SendEvent("start", nullptr, true);
  EXPECT_EQ(Int(script, "plain"), 1);
  EXPECT_EQ(Int(script, "guarded"), 0);
  script->GotoState("Guard");
  script->Update(0.1f, UPDATE_GAME);
  ASSERT_STREQ(script->GetCurrentState(), "Guard");
  SendEvent("start", nullptr, true);
  EXPECT_EQ(Int(script, "plain"), 1);
  EXPECT_EQ(Int(script, "guarded"), 1);
  // A method called by name on the node: the state's own function answers.
  Word block[2] = {0, IntToWord(5)};
  ASSERT_TRUE(CallScriptFunction(script, "Hit", block));
  EXPECT_EQ(int32(block[0]), -5);
  EXPECT_EQ(Int(script, "last"), -5);
  EXPECT_EQ(script->GetState(), SCRIPT_SLEEPING);
  // Out of the state the plain function answers again.
  script->PopAllStates();
  block[1] = IntToWord(6);
  ASSERT_TRUE(CallScriptFunction(script, "Hit", block));
  EXPECT_EQ(int32(block[0]), 6);
}

TEST_F(ScriptNodeClassTest, IntegrateReceivesTheStepTimeItsSenderPutsInWordOne) {
  Script* script = Load("body.script",
                        "float stepped\nint steps\nvoid integrate(float t)\n{\n  stepped = stepped + t\n  steps++\n}\n");
  EventArgs args;
  args.Push(0).PushValue(0.25f);
  SendEvent("integrate", &args, true);
  SendEvent("integrate", &args, true);
  EXPECT_EQ(Int(script, "steps"), 2);
  EXPECT_FLOAT_EQ(Float(script, "stepped"), 0.5f);
  // Another file without "integrate": the node no longer hears it.
  script->SetScriptFile("");
  EXPECT_EQ(GetNumEventSubscribers("integrate"), 0);
}

TEST_F(ScriptNodeClassTest, ANodeThatMissedTheRecompileNoticeHearsEventsThroughTheNewClass) {
  Script* script = Load("late.script", "int starts\nvoid start()\n{\n  starts++\n}\n");
  // A disabled node does not hear "scriptchanged".
  script->SetEnabled(false);
  // A new function before "start": the class is built anew.
  temp.Write("late.script",
             "int starts\nint extra\nvoid before()\n{\n}\nvoid start()\n{\n  starts = starts + 10\n}\n");
  ClassType* type = script->GetClass();
  ASSERT_NE(type->FindMethod("start", false), nullptr);
  ASSERT_TRUE(RecompileScriptsCommand(40045, 0));
  ASSERT_NE(type->FindMethod("before", false), nullptr);
  ASSERT_EQ(script->GetVariableCount(), 1);  // not grown: it missed the notice
  script->SetEnabled(true);
  script->ResizeVariableBlock(script->GetProgram()->GetVariableWordCount(), true);
  SendEvent("start", nullptr, true);
  EXPECT_EQ(Int(script, "starts"), 10);
}

TEST_F(ScriptNodeClassTest, PersistVariablesAreRealPropertiesOfTheNode) {
  Script* script = Load("props.script",
                        "persist float speed\npersist string label\npersist Node target\nint changes\n"
                        "void property_changed()\n{\n  changes++\n}\n");
  ::Node* target = MakeNode(40);
  Property* speed = script->FindProperty("speed");
  Property* label = script->FindProperty("label");
  Property* link = script->FindProperty("target");
  ASSERT_TRUE(speed && label && link);
  speed->SetFromText(script, "2.5");
  EXPECT_FLOAT_EQ(Float(script, "speed"), 2.5f);
  EXPECT_EQ(Int(script, "changes"), 1);
  {
    // The text's own buffer goes; the variable keeps its value.
    std::string text = "gate keeper";
    label->SetFromText(script, text.c_str());
    text.assign(text.size(), 'x');
  }
  std::string read;
  label->GetAsText(script, read);
  EXPECT_EQ(read, "gate keeper");
  Word id = Word(uint32(target->GetId()));
  link->WriteValue(script, &id);
  EXPECT_EQ(Variable(script, "target"), id);
  EXPECT_EQ(script->GetEntityReferenceCount(), 1);
  EXPECT_EQ(Int(script, "changes"), 3);
}

TEST_F(ScriptNodeClassTest, PersistVariablesGoThroughASceneFileIntoAFreshWorld) {
  temp.Write("door.script",
             "persist float speed\npersist string label\npersist Node target\nint loads\n"
             "void property_changed()\n{\n  loads++\n}\n");
  auto* root = new ::Node;
  root->SetId(MakeObjectId(0, nextNumber++));
  root->SetName("root");
  auto* keeper = new ::Node;
  keeper->SetId(MakeObjectId(0, nextNumber++));
  keeper->SetName("keeper");
  keeper->SetParent(root);
  auto* door = static_cast<Script*>(Script::ClassRecord->CreateInstance());
  door->SetId(MakeObjectId(0, nextNumber++));
  door->SetName("door");
  door->SetParent(root);
  door->SetScriptFile("door.script");
  door->FindProperty("speed")->SetFromText(door, "1.5");
  door->FindProperty("label")->SetFromText(door, "front door");
  Word keeperId = Word(uint32(keeper->GetId()));
  door->FindProperty("target")->WriteValue(door, &keeperId);
  // As the scene save command writes.
  ASSERT_TRUE(
      SaveSceneFile("round.scene", root, 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS | SCENE_WRITE_ROOT));
  // The node is written under its own class, with its persist variables.
  std::string text = temp.Read("round.scene");
  EXPECT_NE(text.find("class = \"Script_door\""), std::string::npos) << text;
  EXPECT_NE(text.find("speed = 1.5"), std::string::npos) << text;
  root->Destroy();
  // Nothing of the script is left: its program and its class are gone.
  ASSERT_EQ(FindClass("Script_door"), nullptr);
  ASSERT_EQ(FindRegisteredResource("door.script"), nullptr);

  LogRecorder log;
  ::Node* loaded = LoadSceneFile("round.scene", 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(log.Contains("Unknown classtype"));
  Script* copy = CastToScript(loaded->FindByName("door"));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetClass()->GetName(), "Script_door");
  EXPECT_STREQ(copy->GetScriptFile(), "door.script");
  EXPECT_FLOAT_EQ(Float(copy, "speed"), 1.5f);
  EXPECT_STREQ(WordToPointer<const char>(Variable(copy, "label")), "front door");
  EXPECT_EQ(ObjectId(uint32(Variable(copy, "target"))), loaded->FindByName("keeper")->GetId());
  EXPECT_EQ(Int(copy, "loads"), 3);  // one call per persist line read
  // With the script's class registered (it makes no nodes itself) the load
  // makes a Script all the same.
  ::Node* second = LoadSceneFile("round.scene", 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  Script* secondCopy = CastToScript(second->FindByName("door"));
  ASSERT_NE(secondCopy, nullptr);
  EXPECT_EQ(secondCopy->GetProgram(), copy->GetProgram());
  EXPECT_FLOAT_EQ(Float(secondCopy, "speed"), 1.5f);
  second->Destroy();
  loaded->Destroy();
}

TEST_F(ScriptNodeClassTest, TheEditorsRecompileCommandsReloadOrCompileEveryProgram) {
  Script* script = Load("answer.script", "int Answer()\n{\n  return 1\n}\n");
  auto answer = [&] {
    Word block[1] = {0};
    CallScriptFunction(script, "Answer", block);
    return int32(block[0]);
  };
  ASSERT_EQ(answer(), 1);
  LogRecorder log;
  // Unchanged sources reload from their caches.
  EXPECT_TRUE(DispatchEditorCommand(40043));
  EXPECT_TRUE(log.Contains("---------- Recompiling uncompiled scripts..."));
  EXPECT_FALSE(log.Contains("Compiling '"));
  EXPECT_EQ(answer(), 1);
  // All scripts compile, whatever their caches say.
  EXPECT_TRUE(DispatchEditorCommand(40045));
  EXPECT_TRUE(log.Contains("---------- Recompiling all scripts..."));
  EXPECT_TRUE(log.Contains("Compiling '"));
  // A changed source is compiled by the first command; not while a game plays.
  temp.Write("answer.script", "int Answer()\n{\n  return 2\n}\n");
  std::filesystem::remove(ChangeExtension(temp.Path("answer.script").c_str(), "bin"));
  GamePlaying = true;
  EXPECT_TRUE(DispatchEditorCommand(40043));
  EXPECT_EQ(answer(), 1);
  GamePlaying = false;
  EXPECT_TRUE(DispatchEditorCommand(40043));
  EXPECT_EQ(answer(), 2);
  // The shell's reload finds nothing new to load.
  ReloadResources();
  EXPECT_FALSE(log.Contains("reloaded"));
  // Other commands, or a second argument, are not the script system's.
  EXPECT_FALSE(DispatchEditorCommand(40044));
  EXPECT_FALSE(RecompileScriptsCommand(40043, 1));
}

}  // namespace

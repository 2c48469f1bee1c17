#pragma once
// Fixture of the library tests on nodes: the library fixture with two node
// classes whose script methods and signal pins write into a journal, ScriptListener
// (parent Node) and ScriptListenerSub (parent ScriptListener), a file system on a
// temporary folder, and every tree still alive at the end destroyed before
// the global reset.
//
// ScriptListener's methods: "loaded()", "start()", "ping()" record the node's name;
// "visit(entity)" records the visiting receiver's name and the visited node's
// name. A listener's reaction, when set, runs after it recorded a call.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/Signal.h"
#include "scene/Node.h"
#include "script/LibraryFixture.h"

class ScriptListener : public Node {
 public:
  static ClassType* ClassRecord;
  ScriptListener();
  ~ScriptListener() override;
  ClassType* GetClass() const override { return ClassRecord; }
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 4; }

  void OnLoaded() { Note("loaded"); }
  void OnStart() { Note("start"); }
  void OnPing() { Note("ping"); }
  void OnVisit(Word* block);

  std::function<void(ScriptListener*)> reaction;

 private:
  void Note(const std::string& call);
};

class ScriptListenerSub : public ScriptListener {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

class NodeLibraryTest : public LibraryTest {
 public:
  // What the listeners recorded, and the entries joined by ' '.
  static std::vector<std::string>& Journal();
  static std::string Calls();

 protected:
  void SetUp() override;
  void TearDown() override;

  // A node of the class with a fresh id in id system 0, named, below parent.
  ScriptListener* Make(const char* name, Node* parent = nullptr, ClassType* type = nullptr);
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

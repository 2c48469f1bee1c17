#pragma once
// Fixture of the scene-command tests: a file system on a temporary folder
// (the base path), a scripted platform as the global one, a configuration
// store and an editor settings store, the kind-folder seam on the editor
// store, and an event watcher that records (and may cancel) the events the
// commands send. Test scenes are made of plain nodes and HolderNodes, each
// holding one CountingResource, so a test sees whether a resource was loaded
// again or kept a reference too many.
#include <set>
#include <string>
#include <vector>

#include "app/LinuxPlatform.h"
#include "app/UndoManager.h"
#include "common/DialogAnswerer.h"
#include "common/FileSystemFixture.h"
#include "core/Entity.h"
#include "core/Settings.h"
#include "platform/ScriptedWindowSystem.h"
#include "resources/ResourceRef.h"
#include "scene/Node.h"

class CountingResource : public ResourceRef {
 public:
  CountingResource(const char* name, const char* options);
  ~CountingResource() override { --live; }
  void Load() override;
  uint32_t GetMemoryUsage() override { return 0; }

  static inline int loads = 0;
  static inline int live = 0;
};

// A node holding the resource named by its "holder:file" property.
class HolderNode : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  ~HolderNode() override;

  const char* GetFile();
  void SetFile(const char* name);

  CountingResource* resource = nullptr;
};

// Receives "play", "start", "loaded", "savebranch", "reload_resources",
// "selectnode" and "nodedeletion"; records each with the engine phase it arrived in.
class CommandWatcher : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  struct Heard {
    std::string event;
    int phase;
  };
  std::vector<Heard> heard;
  std::set<std::string> cancels;

  // The events heard, in order, joined by ' '; nodedeletion left out.
  std::string Events() const;
  int Count(const char* event) const;

  void OnPlay(Word*) { Hear("play"); }
  void OnStart(Word*) { Hear("start"); }
  void OnLoaded(Word*) { Hear("loaded"); }
  void OnSaveBranch(Word*) { Hear("savebranch"); }
  void OnReloadResources(Word*) { Hear("reload_resources"); }
  void OnNodeDeletion(Word*) { Hear("nodedeletion"); }
  void OnSelectNode(Word*) { Hear("selectnode"); }

 private:
  void Hear(const char* event);
};

class TestUndoManager : public UndoManager {
 public:
  bool IsModified() const override { return modified; }
  void SetModified(bool value) override { modified = value; }
  bool modified = false;
};

class SceneCommandsTest : public FileSystemFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A scene root "name" with a HolderNode child "holder" holding resource
  // (written as a file first); becomes SceneRoot.
  Node* MakeScene(const char* name, const char* resource = "wall.tex");
  // Writes a scene like MakeScene's to file and leaves no scene behind.
  void WriteSceneFile(const std::string& file, const char* rootName);
  // The resource the scene's holder holds, or null.
  CountingResource* HeldByScene() const;
  void InstallUndoManager(bool modified);

  platform::ScriptedWindowSystem windows;
  LinuxPlatform platform{windows};
  Settings config;
  Settings editorSettings;
  TestUndoManager undo;
  CommandWatcher* watcher = nullptr;
  DialogAnswerer& dialogs = DialogAnswerer::Instance();
};

#include "SceneCommandsFixture.h"

#include "app/AppSubsystem.h"
#include "app/EditorState.h"
#include "app/SceneCommands.h"
#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "core/IdRegistry.h"
#include "core/ResourceProperty.h"
#include "core/ScriptFunction.h"
#include "core/SettingsStores.h"
#include "resources/ResourceLookup.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"

ClassType* HolderNode::ClassRecord = nullptr;
ClassType* CommandWatcher::ClassRecord = nullptr;

CountingResource::CountingResource(const char* name, const char* options) : ResourceRef(name, options) {
  ++live;
  if (GetPath()[0]) Load();
}

void CountingResource::Load() {
  ++loads;
  StoreFileTime();
}

HolderNode::~HolderNode() { ReleaseResource(resource); }

const char* HolderNode::GetFile() { return resource ? resource->GetPath() : ""; }

void HolderNode::SetFile(const char* name) {
  ReleaseResource(resource);
  resource = name && *name ? GetResource<CountingResource>(name, nullptr) : nullptr;
}

std::string CommandWatcher::Events() const {
  std::string events;
  for (const Heard& entry : heard) {
    if (entry.event == "nodedeletion") continue;
    if (!events.empty()) events += ' ';
    events += entry.event;
  }
  return events;
}

int CommandWatcher::Count(const char* event) const {
  int count = 0;
  for (const Heard& entry : heard) count += entry.event == event;
  return count;
}

void CommandWatcher::Hear(const char* event) {
  heard.push_back({event, ScenePhase});
  if (cancels.count(event)) CancelEvent();
}

namespace {

void RegisterTestClasses() {
  auto* holder = new ClassType(
      "HolderNode", [] { return static_cast<Entity*>(new HolderNode); }, &HolderNode::ClassRecord);
  HolderNode::ClassRecord = holder;
  holder->SetParent(Node::ClassRecord);
  // Public to scripts, so a standalone save writes it under its own name.
  holder->SetFlags(CLASS_DEFAULT_FLAGS);
  holder->AddProperty("holder:file", new ResourceProperty, Getter<&HolderNode::GetFile>,
                      Setter<&HolderNode::SetFile>);

  auto* watcher = new ClassType(
      "CommandWatcher", [] { return static_cast<Entity*>(new CommandWatcher); }, &CommandWatcher::ClassRecord);
  CommandWatcher::ClassRecord = watcher;
  watcher->SetParent(Entity::ClassRecord);
  watcher->AddMethod("play()", Native<&CommandWatcher::OnPlay>, FUNCTION_HANDLER);
  watcher->AddMethod("start()", Native<&CommandWatcher::OnStart>, FUNCTION_HANDLER);
  watcher->AddMethod("loaded()", Native<&CommandWatcher::OnLoaded>, FUNCTION_HANDLER);
  watcher->AddMethod("savebranch()", Native<&CommandWatcher::OnSaveBranch>, FUNCTION_HANDLER);
  watcher->AddMethod("reload_resources()", Native<&CommandWatcher::OnReloadResources>, FUNCTION_HANDLER);
  watcher->AddMethod("nodedeletion(entity)", Native<&CommandWatcher::OnNodeDeletion>, FUNCTION_HANDLER);
  watcher->AddMethod("selectnode(entity)", Native<&CommandWatcher::OnSelectNode>, FUNCTION_HANDLER);
}

}  // namespace

void SceneCommandsTest::SetUp() {
  FileSystemFixture::SetUp();
  RegisterAppSubsystem();
  ResetGlobalState();
  RegisterNodeClass();
  RegisterResourceRefClass();
  RegisterTestClasses();
  CountingResource::loads = 0;
  CountingResource::live = 0;
  dialogs.Reset();
  GlobalPlatform = &platform;
  config.SetFileName("config.txt");
  editorSettings.SetFileName("init.txt");
  ConfigurationStore = &config;
  EditorSettingsStore = &editorSettings;
  InstallEditorKindFolders();

  watcher = static_cast<CommandWatcher*>(CommandWatcher::ClassRecord->CreateInstance());
  for (const char* event : {"play", "start", "loaded", "savebranch", "reload_resources", "nodedeletion", "selectnode"})
    SubscribeToEvent(event, watcher);
}

void SceneCommandsTest::TearDown() {
  EXPECT_EQ(dialogs.Pending(), 0u) << "a dialog answer was not used";
  dialogs.Reset();
  if (SceneRoot) SceneRoot->Destroy();
  SceneRoot = nullptr;
  delete watcher;
  SetUndoManager(nullptr);
  SetKindFolders(nullptr);
  ResetGlobalState();
  GlobalPlatform = nullptr;
  FileSystemFixture::TearDown();
}

Node* SceneCommandsTest::MakeScene(const char* name, const char* resource) {
  auto* root = static_cast<Node*>(Node::ClassRecord->CreateInstance());
  root->SetName(name);
  auto* holder = static_cast<HolderNode*>(HolderNode::ClassRecord->CreateInstance());
  holder->SetName("holder");
  holder->AttachAsLastChild(root);
  // Numbered in id system 0 as a loaded scene's nodes are, so that saved
  // parent links name their parents.
  for (Node* node : {root, static_cast<Node*>(holder)})
    node->SetId(MakeObjectId(0, uint32(IdRegistry::GetNextFreeNumber(0))));
  if (resource) {
    if (!fileSystem->Exists(resource)) temp.Write(resource, "content");
    holder->SetFile(resource);
  }
  SceneRoot = root;
  return root;
}

void SceneCommandsTest::WriteSceneFile(const std::string& file, const char* rootName) {
  Node* root = MakeScene(rootName);
  fileSystem->CreateDirectories(file.c_str());
  ASSERT_TRUE(SaveSceneFile(file.c_str(), root, 0, SCENE_WRITE_ROOT | SCENE_ABSOLUTE_PATHS | SCENE_KEEP_UNMAPPED_IDS));
  root->Destroy();
  SceneRoot = nullptr;
}

CountingResource* SceneCommandsTest::HeldByScene() const {
  if (!SceneRoot) return nullptr;
  auto* holder = dynamic_cast<HolderNode*>(SceneRoot->GetFirstChild());
  return holder ? holder->resource : nullptr;
}

void SceneCommandsTest::InstallUndoManager(bool modified) {
  undo.modified = modified;
  SetUndoManager(&undo);
}

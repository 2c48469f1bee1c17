/*
 * Registers two test node classes with the class system and routes their native methods and signal
 * pins into one shared journal of strings, which tests read back through Calls. Every
 * ScriptListener adds itself to a live set when constructed and leaves it when destroyed. TearDown
 * relies on that set to destroy whole trees from their roots until no listener is left. SetUp must
 * run before Make, because Make creates nodes through the ClassRecord that SetUp installs.
 */
#include "script/NodeLibraryFixture.h"

#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/ScriptFunction.h"
#include "scene/SignalNodes.h"

// Both records start null and are set by RegisterTestClass in each SetUp.
ClassType* ScriptListener::ClassRecord = nullptr;
ClassType* ScriptListenerSub::ClassRecord = nullptr;

namespace {

// A function-local static, so the set exists before any listener's constructor needs it.
std::set<ScriptListener*>& LiveListeners() {
  static std::set<ScriptListener*> listeners;
  return listeners;
}

template <typename T>
ClassType* RegisterTestClass(const char* name, ClassType* parent) {
  // The factory lambda builds a T and hands it back as an Entity; the class type also gets the
  // address of T::ClassRecord.
  auto* type = new ClassType(name, [] { return static_cast<Entity*>(new T); }, &T::ClassRecord);
  T::ClassRecord = type;
  type->SetParent(parent);
  return type;
}

std::string NameOf(ObjectId id) {
  Entity* object = FindEntityById(id);
  auto* node = object ? dynamic_cast<Node*>(object) : nullptr;
  return node ? node->GetName() : "<none>";
}

}  // namespace

ScriptListener::ScriptListener() { LiveListeners().insert(this); }
ScriptListener::~ScriptListener() { LiveListeners().erase(this); }

void ScriptListener::Note(const std::string& call) {
  NodeLibraryTest::Journal().push_back(call + ":" + GetName());
  if (auto run = reaction) run(this);
}

// block[1] holds the visited entity's id word; block[0] is not read here.
void ScriptListener::OnVisit(Word* block) { Note("visit(" + NameOf(ObjectId(uint32(block[1]))) + ")"); }

void ScriptListener::ReceiveSignal(const Signal& signal) {
  std::string entry = "signal:" + std::string(GetName()) + " pin " + std::to_string(IdSuffix(signal.target.GetId())) +
                      " caller " + NameOf(signal.caller.GetId()) + " activator " +
                      NameOf(signal.activator.GetId()) + " value " + std::to_string(signal.value);
  NodeLibraryTest::Journal().push_back(entry);
}

void NodeLibraryTest::SetUp() {
  LibraryTest::SetUp();
  // Failed checks are recorded, not shown: no script runs here.
  SetValidityCheckHook(&RecordCheck);
  ClassType* listener = RegisterTestClass<ScriptListener>("ScriptListener", Node::ClassRecord);
  listener->AddMethod("loaded()", Native<&ScriptListener::OnLoaded>, FUNCTION_METHOD);
  listener->AddMethod("start()", Native<&ScriptListener::OnStart>, FUNCTION_METHOD);
  listener->AddMethod("ping()", Native<&ScriptListener::OnPing>, FUNCTION_METHOD);
  listener->AddMethod("visit(entity)", Native<&ScriptListener::OnVisit>, FUNCTION_METHOD);
  RegisterTestClass<ScriptListenerSub>("ScriptListenerSub", listener);
  RegisterSignalReceiverClass();
  Journal().clear();
  fileSystem = FileSystem::Create();
  fileSystem->SetBasePath(temp.Path("").c_str());
}

void NodeLibraryTest::TearDown() {
  // Destroying a root takes its whole subtree, and each destroyed listener's destructor erases it
  // from the set, so every pass shrinks the set until it is empty.
  while (!LiveListeners().empty()) {
    Node* root = *LiveListeners().begin();
    while (root->GetParent()) root = root->GetParent();
    root->Destroy();
  }
  Journal().clear();
  delete fileSystem;
  LibraryTest::TearDown();
}

ScriptListener* NodeLibraryTest::Make(const char* name, Node* parent, ClassType* type) {
  // Without a type, a plain ScriptListener is made; the cast assumes that any given type derives
  // from ScriptListener.
  auto* node = static_cast<ScriptListener*>((type ? type : ScriptListener::ClassRecord)->CreateInstance());
  node->SetName(name);
  node->SetId(MakeObjectId(0, uint32(IdRegistry::GetNextFreeNumber(0))));
  if (parent) node->AttachAsLastChild(parent);
  return node;
}

std::string NodeLibraryTest::Calls() {
  std::string text;
  // Entries are joined by single spaces with none in front: {"ping:a", "start:b"} gives "ping:a
  // start:b", and an empty journal gives "".
  for (const std::string& entry : Journal()) text += (text.empty() ? "" : " ") + entry;
  return text;
}

std::vector<std::string>& NodeLibraryTest::Journal() {
  static std::vector<std::string> journal;
  return journal;
}

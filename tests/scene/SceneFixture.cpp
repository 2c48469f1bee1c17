#include "SceneFixture.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "scene/SceneSubsystem.h"

ClassType* Probe::ClassRecord = nullptr;
ClassType* SubA::ClassRecord = nullptr;
ClassType* SubA1::ClassRecord = nullptr;
ClassType* SubB::ClassRecord = nullptr;
ClassType* Outsider::ClassRecord = nullptr;

namespace {

std::set<Probe*>& LiveProbes() {
  static std::set<Probe*> probes;
  return probes;
}

void Record(Entity* receiver, const char* event, const Word* block) {
  Receipt receipt{receiver->GetName(), event, {}, "", false};
  std::memcpy(receipt.words, block, sizeof(receipt.words));
  if (Node* subject = FindNodeById(block[1])) {
    receipt.subject = subject->GetName();
    receipt.subjectLinked = subject->GetParent() != nullptr;
  }
  Journal().push_back(receipt);
}

template <typename T>
ClassType* RegisterTestClass(const char* name, ClassType* parent) {
  auto* type = new ClassType(name, [] { return static_cast<Entity*>(new T); }, &T::ClassRecord);
  T::ClassRecord = type;
  type->SetParent(parent);
  return type;
}

void RegisterProbeClasses() {
  ClassType* probe = RegisterTestClass<Probe>("Probe", Node::ClassRecord);
  probe->AddMethod("ping(entity, int, int, int)", Native<&Probe::OnPing>, FUNCTION_HANDLER);
  probe->AddMethod("pong(entity)", Native<&Probe::OnPong>, FUNCTION_HANDLER);
  probe->AddMethod("nodedeletion(entity)", Native<&Probe::OnNodeDeletion>, FUNCTION_HANDLER);
  probe->AddMethod("nodereparent(entity)", Native<&Probe::OnNodeReparent>, FUNCTION_HANDLER);
  probe->AddMethod("nodereorder(entity)", Native<&Probe::OnNodeReorder>, FUNCTION_HANDLER);
  probe->AddMethod("sendevent(entity, entity, entity, float)", Native<&Probe::OnSendEvent>, FUNCTION_HANDLER);
  RegisterTestClass<SubA>("SubA", probe);
  RegisterTestClass<SubA1>("SubA1", SubA::ClassRecord)->AddMethod("ping(entity, int, int, int)", Native<&SubA1::OnOwnPing>, FUNCTION_HANDLER);
  RegisterTestClass<SubB>("SubB", probe);
  RegisterTestClass<Outsider>("Outsider", Entity::ClassRecord)->AddMethod("ping(entity, int, int, int)", Native<&Outsider::OnPing>, FUNCTION_HANDLER);
}

}  // namespace

std::vector<Receipt>& Journal() {
  static std::vector<Receipt> journal;
  return journal;
}

std::string ReceiversOf(const char* event) {
  std::string names;
  for (const Receipt& receipt : Journal()) {
    if (receipt.event != event) continue;
    if (!names.empty()) names += ' ';
    names += receipt.receiver;
  }
  return names;
}

Probe::Probe() { LiveProbes().insert(this); }
Probe::~Probe() { LiveProbes().erase(this); }

void Probe::Receive(const char* event, Word* block) {
  Record(this, event, block);
  block[0] = result;
  if (cancels) CancelEvent();
  // A copy runs, so the action may clear itself or delete this probe.
  if (auto run = action) run(this);
}

void Outsider::OnPing(Word* block) {
  Record(this, "ping", block);
  block[0] = 0xDEADBEEF;
}

int LiveProbeCount() { return int(LiveProbes().size()); }

void SceneTest::SetUp() {
  RegisterSceneSubsystem();
  GlobalStateTest::SetUp();
  RegisterNodeClass();
  RegisterProbeClasses();
  Journal().clear();
}

void SceneTest::TearDown() {
  // Each pass destroys the whole tree of one live probe.
  while (!LiveProbes().empty()) {
    Node* root = *LiveProbes().begin();
    while (root->GetParent()) root = root->GetParent();
    root->Destroy();
  }
  Journal().clear();
  GlobalStateTest::TearDown();
}

Probe* SceneTest::Make(const char* name, Node* parent, ClassType* type) {
  auto* probe = static_cast<Probe*>((type ? type : Probe::ClassRecord)->CreateInstance());
  probe->SetName(name);
  if (parent) probe->AttachAsLastChild(parent);
  return probe;
}

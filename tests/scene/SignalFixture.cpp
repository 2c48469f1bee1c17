#include "SignalFixture.h"

#include "core/ClassType.h"
#include "core/ScriptFunction.h"
#include "scene/PathPivot.h"
#include "scene/PropertyController.h"
#include "scene/SignalNodes.h"

ClassType* SignalListener::ClassRecord = nullptr;

std::vector<Heard>& HeardLog() {
  static std::vector<Heard> log;
  return log;
}

std::string Hearers() {
  std::string names;
  for (const Heard& heard : HeardLog()) names += (names.empty() ? "" : " ") + heard.listener;
  return names;
}

void SignalListener::ReceiveSignal(const Signal& signal) {
  HeardLog().push_back({GetName(), "signal", signal.caller.GetId(), int(IdSuffix(signal.target.GetId())),
                        signal.activator.GetId(), signal.value});
  // A copy runs, so the action may destroy this listener.
  if (auto run = action) run(this);
}

void SignalListener::OnPathDone(Word* block) {
  HeardLog().push_back({GetName(), "pathdone", ObjectId(block[1]), 0, 0, 0.0f});
  if (auto run = action) run(this);
}

void SignalTest::SetUp() {
  PivotTest::SetUp();
  HeardLog().clear();
  RegisterSignalEmitterClass();
  RegisterSignalReceiverClass();
  RegisterSignalFilterClass();
  RegisterEventMultiplierClass();
  RegisterPropertyControllerClass();
  RegisterPathPivotClass();
  auto* type = new ClassType(
      "SignalListener", [] { return static_cast<Entity*>(new SignalListener); }, &SignalListener::ClassRecord);
  SignalListener::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddMethod("pathdone(entity)", Native<&SignalListener::OnPathDone>, FUNCTION_HANDLER);
}

ObjectId PinOf(Node* target, int pin) { return (target->GetId() & ~kIdSuffixMask) | (ObjectId(pin) << 28); }

void SignalTest::Send(Node* caller, Node* target, int pin, float value, Entity* activator) {
  SendSignal(ObjectRef::MakeFromEntity(caller), ObjectRef::FromId(PinOf(target, pin)), activator, value);
}

#include "scene/SignalNodes.h"

#include "core/ClassType.h"
#include "core/StringProperty.h"
#include "core/TextHelpers.h"
#include "scene/SignalReceiverMap.h"

ClassType* EventMultiplier::ClassRecord = nullptr;
ClassType* SignalFilter::ClassRecord = nullptr;
ClassType* SignalEmitter::ClassRecord = nullptr;
ClassType* SignalReceiver::ClassRecord = nullptr;

namespace {

// Passes the signal on to each set witness of ids in order. The ids are a copy,
// so a signal that destroys the sending node does not cut the walk short
// through freed memory; the caller stays the incoming one.
template <size_t N>
void PassOn(const Signal& incoming, const std::array<ObjectId, N>& witnessIds) {
  const Signal signal = incoming;
  for (ObjectId witness : witnessIds)
    if (witness != 0) SendSignal(signal.caller, ObjectRef::FromId(witness), ResolveActivator(signal), signal.value);
}

template <size_t N>
std::array<ObjectId, N> WitnessIds(const std::array<ObjectRef, N>& witnesses) {
  std::array<ObjectId, N> ids;
  for (size_t i = 0; i < N; ++i) ids[i] = witnesses[i].GetId();
  return ids;
}

ClassType* MakeBehaviourClass(const char* name, ClassType::Factory factory, ClassType** slot) {
  RegisterNodeClass();
  auto* type = new ClassType(name, factory, slot);
  *slot = type;
  type->SetParent(Node::ClassRecord);
  type->SetCategory("Behaviour");
  return type;
}

}  // namespace

// --- EventMultiplier -----------------------------------------------------------

ClassType* EventMultiplier::GetClass() const { return ClassRecord; }

void EventMultiplier::ReceiveSignal(const Signal& signal) { PassOn(signal, WitnessIds(witnesses)); }

void RegisterEventMultiplierClass() {
  if (EventMultiplier::ClassRecord) return;
  ClassType* type = MakeBehaviourClass(
      "EventMultiplier", [] { return static_cast<Entity*>(new EventMultiplier); }, &EventMultiplier::ClassRecord);
  AddWitnessProperties<EventMultiplier, EventMultiplier::kOutputCount>(type, "witness");
}

// --- SignalFilter --------------------------------------------------------------

ClassType* SignalFilter::GetClass() const { return ClassRecord; }

void SignalFilter::ReceiveSignal(const Signal& signal) {
  Entity* caller = FindEntityById(signal.caller.GetId());
  if (!caller || signal.caller.GetId() == 0 || filterName != caller->GetName()) return;
  PassOn(signal, WitnessIds(witnesses));
}

void RegisterSignalFilterClass() {
  if (SignalFilter::ClassRecord) return;
  ClassType* type = MakeBehaviourClass(
      "SignalFilter", [] { return static_cast<Entity*>(new SignalFilter); }, &SignalFilter::ClassRecord);
  type->AddProperty("filtername", new StringProperty, Getter<&SignalFilter::GetFilterName>,
                    Setter<&SignalFilter::SetFilterName>);
  AddWitnessProperties<SignalFilter, 1>(type, "witness");
}

// --- SignalEmitter -------------------------------------------------------------

ClassType* SignalEmitter::GetClass() const { return ClassRecord; }

void SignalEmitter::ReceiveSignal(const Signal& signal) {
  // The name is copied: a receiver's handler may rename or destroy this emitter.
  std::string name = signalName;
  BroadcastNamedSignal(name.c_str(), signal);
}

void RegisterSignalEmitterClass() {
  if (SignalEmitter::ClassRecord) return;
  ClassType* type = MakeBehaviourClass(
      "SignalEmitter", [] { return static_cast<Entity*>(new SignalEmitter); }, &SignalEmitter::ClassRecord);
  type->AddProperty("signalname", new StringProperty, Getter<&SignalEmitter::GetSignalName>,
                    Setter<&SignalEmitter::SetSignalName>);
}

// --- SignalReceiver ------------------------------------------------------------

SignalReceiver::~SignalReceiver() {
  if (listed) SignalReceiverMap::Remove(signalName, this);
}

ClassType* SignalReceiver::GetClass() const { return ClassRecord; }

const char* SignalReceiver::FillImplicitName(FixedString& buffer) {
  buffer.Assign(signalName);
  return buffer.text;
}

void SignalReceiver::SetSignalName(const char* text) {
  // Also under an empty name: the map must never keep a receiver that is gone.
  if (listed) SignalReceiverMap::Remove(signalName, this);
  signalNameLength = int(CopyString(signalName, text ? text : "", sizeof(signalName)));
  SignalReceiverMap::Insert(signalName, this);
  listed = true;
}

void RegisterSignalReceiverClass() {
  if (SignalReceiver::ClassRecord) return;
  ClassType* type = MakeBehaviourClass(
      "SignalReceiver", [] { return static_cast<Entity*>(new SignalReceiver); }, &SignalReceiver::ClassRecord);
  type->AddProperty("signalname", new StringProperty, Getter<&SignalReceiver::GetSignalName>,
                    Setter<&SignalReceiver::SetSignalName>);
  AddWitnessProperties<SignalReceiver, SignalReceiver::kOutputCount>(type, "witness");
  type->SetCleanupHook([] { SignalReceiverMap::Clear(); });
}

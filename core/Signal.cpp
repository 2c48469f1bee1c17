#include "core/Signal.h"

#include "core/Entity.h"
#include "core/Log.h"

namespace {

// Relay chains are set up acyclic by the signal nodes and branches; this bounds
// a chain that loops anyway.
constexpr int kMaxRelayDepth = 32;

// A receiver may send signals on while it handles one (signal nodes pass theirs
// to their output targets), so outputs wired in a circle would recurse without
// end. Deliveries nested deeper than this are logged and dropped.
constexpr int kMaxDeliveryNesting = 256;
int g_deliveryNesting = 0;

struct DeliveryScope {
  DeliveryScope() { ++g_deliveryNesting; }
  ~DeliveryScope() { --g_deliveryNesting; }
};

}  // namespace

void SendSignal(const ObjectRef& caller, const ObjectRef& target, Entity* activator, float value) {
  ObjectId targetId = target.GetId();
  Entity* object = nullptr;
  for (int depth = 0;; ++depth) {
    object = FindEntityById(targetId);
    if (!object) return;
    Entity* relay = object->GetSignalRelay(int(IdSuffix(targetId)));
    if (!relay) break;
    if (depth == kMaxRelayDepth) {
      LogPrintf("SendSignal: relay chain from %s is longer than %d; signal dropped", object->GetDisplayName().c_str(),
                kMaxRelayDepth);
      return;
    }
    targetId = relay->GetId() & ~kIdSuffixMask;  // a relay receives on its pin 0
  }
  if (g_deliveryNesting >= kMaxDeliveryNesting) {
    LogPrintf("SendSignal: signals nested deeper than %d (outputs wired in a loop?); signal to %s dropped",
              kMaxDeliveryNesting, object->GetDisplayName().c_str());
    return;
  }
  DeliveryScope scope;
  Signal signal;
  signal.caller = ObjectRef::FromId(caller.GetId());
  signal.target = ObjectRef::FromId(targetId);
  signal.activator = ObjectRef::MakeFromEntity(activator);
  signal.value = value;
  if (auto announce = GetEntityEventHooks().signalSent) announce(signal);
  // An observer may have deleted the target.
  if (Entity* receiver = FindEntityById(targetId)) receiver->ReceiveSignal(signal);
}

#include "core/Signal.h"

#include "core/Entity.h"
#include "core/Log.h"

namespace {

// Relay chains are meant to be acyclic, but a branch's relays and outputs come
// from edited files and may lead back to where they started; this bounds them.
constexpr int kMaxRelayDepth = 32;

// A receiver may send signals on while it handles one (signal nodes pass theirs
// to their output targets), so outputs wired in a circle would recurse without
// end. Deliveries nested deeper than this are logged and dropped.
constexpr int kMaxDeliveryNesting = 256;
int g_deliveryNesting = 0;
// Set when the limit was hit, until the outermost delivery has returned: every
// signal sent meanwhile is dropped too. A loop through a node with several
// outputs (a multiplier wired to itself twice) branches at every level, so
// stopping only the deepest sends would still leave exponentially many.
bool g_cuttingLoop = false;

struct DeliveryScope {
  DeliveryScope() { ++g_deliveryNesting; }
  ~DeliveryScope() {
    if (--g_deliveryNesting == 0) g_cuttingLoop = false;
  }
};

}  // namespace

Entity* ResolveActivator(const Signal& signal) {
  ObjectId id = signal.activator.GetId();
  return id ? FindEntityById(id) : nullptr;
}

void SendSignal(const ObjectRef& caller, const ObjectRef& target, Entity* activator, float value) {
  ObjectId targetId = target.GetId();
  Entity* object = nullptr;
  for (int depth = 0;; ++depth) {
    object = FindEntityById(targetId);
    if (!object) return;
    ObjectId relay = object->GetSignalRelay(int(IdSuffix(targetId)));
    if (relay == 0) break;
    if (depth == kMaxRelayDepth) {
      LogPrintf("SendSignal: relay chain from %s is longer than %d; signal dropped", object->GetDisplayName().c_str(),
                kMaxRelayDepth);
      return;
    }
    targetId = relay;  // the pin the relay names
  }
  if (g_cuttingLoop) return;
  if (g_deliveryNesting >= kMaxDeliveryNesting) {
    g_cuttingLoop = true;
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

#include "core/Signal.h"

#include "core/Entity.h"
#include "core/Log.h"

namespace {

// Relay chains are set up acyclic by the signal nodes and branches; this bounds
// a chain that loops anyway.
constexpr int kMaxRelayDepth = 32;

}  // namespace

void SendSignal(const ObjectRef& caller, const ObjectRef& target, Entity* activator, float value) {
  ObjectId targetId = target.GetId();
  for (int depth = 0;; ++depth) {
    Entity* object = FindEntityById(targetId);
    if (!object) return;
    Entity* relay = object->GetSignalRelay(int(IdSuffix(targetId)));
    if (!relay) break;
    if (depth == kMaxRelayDepth) {
      LogPrintf("SendSignal: relay chain from %s is longer than %d; signal dropped", object->GetDisplayName().c_str(),
                kMaxRelayDepth);
      return;
    }
    targetId = relay->GetId();
  }
  Signal signal;
  signal.caller = ObjectRef::FromId(caller.GetId());
  signal.target = ObjectRef::FromId(targetId);
  signal.activator = ObjectRef::MakeFromEntity(activator);
  signal.value = value;
  if (auto announce = GetEntityEventHooks().signalSent) announce(signal);
  // An observer may have deleted the target.
  if (Entity* receiver = FindEntityById(targetId)) receiver->ReceiveSignal(signal);
}

#include "scene/NamedEvents.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Log.h"
#include "core/ScriptFunction.h"
#include "core/Signal.h"
#include "scene/Node.h"

namespace {

struct ObjectSubscription {
  Entity* object;            // null once removed during a walk
  ScriptFunction* function;  // null when the object has no method of the name
};

struct Subscriptions {
  std::vector<ObjectSubscription> objects;
  std::vector<ScriptFunction*> classes;  // null once removed during a walk
};

// While any walk runs (walkDepth > 0) nothing is erased: removed entries are
// nulled and swept when the outermost walk ends, so the walks' indexes and the
// map entries they hold stay valid. Deaths during a walk are recorded with a
// sequence number, so that a walk over a snapshot of receivers can tell the
// receivers that died after the snapshot was taken (even when a new object was
// later made at the same address).
struct EventState {
  std::map<std::string, Subscriptions, std::less<>> events;
  std::unordered_map<Entity*, int> subscriptionCounts;  // object subscriptions per object
  bool cancel = false;
  int walkDepth = 0;
  bool sweepPending = false;
  uint32 deathSequence = 0;
  std::unordered_map<Entity*, uint32> deaths;
};

// Never destroyed: objects that die during static destruction still come here.
EventState& State() {
  static EventState& state = *new EventState;
  return state;
}

class WalkScope {
 public:
  WalkScope() { ++State().walkDepth; }
  ~WalkScope() {
    EventState& state = State();
    if (--state.walkDepth > 0) return;
    state.deaths.clear();
    if (!state.sweepPending) return;
    state.sweepPending = false;
    for (auto it = state.events.begin(); it != state.events.end();) {
      Subscriptions& subscriptions = it->second;
      std::erase_if(subscriptions.objects, [](const ObjectSubscription& entry) { return !entry.object; });
      std::erase(subscriptions.classes, nullptr);
      if (subscriptions.objects.empty() && subscriptions.classes.empty())
        it = state.events.erase(it);
      else
        ++it;
    }
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;
};

bool DiedSince(Entity* object, uint32 sequence) {
  const EventState& state = State();
  if (state.deaths.empty()) return false;
  auto it = state.deaths.find(object);
  return it != state.deaths.end() && it->second > sequence;
}

// Objects that are not nodes always receive; nodes only when enabled. The
// class code answers for registered classes (one compare, every receiver of
// every event asks); an object of no registered class is asked the slow way.
bool IsEnabledReceiver(Entity* object) {
  Node* node;
  if (ClassType* type = object->GetClass(); type && Node::ClassRecord)
    node = type->IsA(Node::ClassRecord) ? static_cast<Node*>(object) : nullptr;
  else
    node = dynamic_cast<Node*>(object);
  return !node || node->IsEnabled();
}

// The words of the block a handler can see: the result and its arguments for a
// typed native, the whole block for a native that takes the block or a
// script-defined handler. Only these are restored between receivers.
size_t WordsSeenBy(const ScriptFunction* function) {
  if (!function->HasNative() || function->NativeTakesBlock()) return kEventBlockWords;
  return size_t(std::max(1 + function->GetArgumentWords(), function->GetResultWords()));
}

bool FitsEventBlock(const ScriptFunction* function) {
  if (function->GetArgumentWords() < kEventBlockWords && function->GetResultWords() <= kEventBlockWords) return true;
  LogPrintf("SendEvent: handler \"%s\" needs more than %d words; skipped", function->GetName(), kEventBlockWords);
  return false;
}

void CallOnInstances(ClassType* type, ScriptFunction* function, Word* block, const Word* restoreFrom, bool forced) {
  if (!type) return;
  EventState& state = State();
  uint32 sequence = state.deathSequence;
  std::vector<Entity*> instances(type->GetNumOwnInstances());
  for (size_t i = 0; i < instances.size(); ++i) instances[i] = type->GetInstance(int(i));
  for (Entity* object : instances) {
    if (DiedSince(object, sequence) || (!forced && !IsEnabledReceiver(object))) continue;
    if (restoreFrom) std::memcpy(block, restoreFrom, WordsSeenBy(function) * sizeof(Word));
    function->Call(object, block);
  }
  // One instance's cancel never stops the others of its class; it keeps the walk
  // out of the subclasses.
  if (state.cancel) return;
  for (size_t i = 0; i < type->GetChildren().size(); ++i)
    CallOnInstances(type->GetChildren()[i], function, block, restoreFrom, forced);
}

// The subscriptions under name, or null when nobody listens. Most events sent
// (a physics step's "integrate", say) have no receiver, so the senders ask
// this before they build their block of kEventBlockWords words.
Subscriptions* FindSubscriptions(const char* name) {
  if (!name) {
    LogPrintf("SendEvent: no event name");
    return nullptr;
  }
  EventState& state = State();
  if (state.events.empty()) return nullptr;
  auto it = state.events.find(name);
  return it == state.events.end() ? nullptr : &it->second;
}

bool Deliver(Subscriptions& subscriptions, const Word* source, bool forced) {
  EventState& state = State();
  WalkScope scope;
  Word block[kEventBlockWords];

  // Object pass: only the entries present now; later ones hear the next event.
  bool saved = state.cancel;
  state.cancel = false;
  size_t count = subscriptions.objects.size();
  for (size_t i = 0; i < count; ++i) {
    ObjectSubscription entry = subscriptions.objects[i];
    if (!entry.object || !entry.function) continue;
    if (!forced && !IsEnabledReceiver(entry.object)) continue;
    if (!FitsEventBlock(entry.function)) continue;
    std::memcpy(block, source, WordsSeenBy(entry.function) * sizeof(Word));
    entry.function->Call(entry.object, block);
    if (state.cancel) {
      state.cancel = saved;
      return false;
    }
  }
  state.cancel = saved;

  // Class pass.
  saved = state.cancel;
  state.cancel = false;
  count = subscriptions.classes.size();
  for (size_t i = 0; i < count; ++i) {
    ScriptFunction* function = subscriptions.classes[i];
    if (!function || !FitsEventBlock(function)) continue;
    CallOnInstances(function->GetOwner(), function, block, source, forced);
    if (state.cancel) {
      state.cancel = saved;
      return false;
    }
  }
  state.cancel = saved;
  return true;
}

void RemoveObjectEntries(std::vector<ObjectSubscription>& entries, Entity* object, int& removed) {
  EventState& state = State();
  for (auto& entry : entries) {
    if (entry.object != object) continue;
    entry.object = nullptr;
    ++removed;
  }
  if (state.walkDepth > 0)
    state.sweepPending = true;
  else
    std::erase_if(entries, [](const ObjectSubscription& entry) { return !entry.object; });
}

// Every Entity destructor comes here.
void OnEntityDeath(Entity* object) {
  EventState& state = State();
  if (state.walkDepth > 0) state.deaths[object] = ++state.deathSequence;
  UnsubscribeFromAllEvents(object);
}

// Each signal delivery is announced as "sendevent" with the block {result,
// caller id, target id (pin bits included), activator id, value}.
void AnnounceSignal(Signal& signal) {
  EventArgs args;
  args.Push(0).Push(signal.caller.GetId()).Push(signal.target.GetId()).Push(signal.activator.GetId());
  args.Push(FloatToWord(signal.value));
  SendEvent("sendevent", &args, true);
}

}  // namespace

void ResetNamedEvents() {
  ClearEventSubscriptions();
  State().cancel = false;
}

void InstallNamedEventHooks() {
  EntityEventHooks hooks;
  hooks.unsubscribeAll = &OnEntityDeath;
  hooks.signalSent = &AnnounceSignal;
  hooks.sendEvent = static_cast<bool (*)(const char*, Entity*, bool)>(&SendEvent);
  SetEntityEventHooks(hooks);
}

EventArgs& EventArgs::Push(Word word) {
  if (count < uint32(Capacity))
    words[count++] = word;
  else
    LogPrintf("EventArgs::Push: more than %d words; word dropped", Capacity);
  return *this;
}

bool SendEvent(const char* name, const EventArgs* args, bool forced) {
  Subscriptions* subscriptions = FindSubscriptions(name);
  if (!subscriptions) return true;
  Word source[kEventBlockWords] = {};
  if (args) std::memcpy(source, args->words, args->count * sizeof(Word));
  return Deliver(*subscriptions, source, forced);
}

bool SendEvent(const char* name, Entity* object, bool forced) {
  Subscriptions* subscriptions = FindSubscriptions(name);
  if (!subscriptions) return true;
  Word source[kEventBlockWords] = {};
  source[1] = object ? object->GetId() : 0;
  return Deliver(*subscriptions, source, forced);
}

bool SendEvent(const char* name, std::nullptr_t, bool forced) {
  Subscriptions* subscriptions = FindSubscriptions(name);
  if (!subscriptions) return true;
  Word source[kEventBlockWords] = {};
  return Deliver(*subscriptions, source, forced);
}

void CancelEvent() { State().cancel = true; }

void SubscribeToEvent(const char* name, Entity* object) {
  if (!name || !object) return;
  EventState& state = State();
  state.events[name].objects.push_back({object, object->FindMethod(name)});
  ++state.subscriptionCounts[object];
}

void SubscribeClassToEvent(const char* name, ClassType* type) {
  if (!name || !type) return;
  if (ScriptFunction* function = type->FindMethod(name, true)) State().events[name].classes.push_back(function);
}

void UnsubscribeFromEvent(const char* name, Entity* object) {
  if (!name || !object) return;
  EventState& state = State();
  auto counted = state.subscriptionCounts.find(object);
  if (counted == state.subscriptionCounts.end()) return;
  auto it = state.events.find(name);
  if (it == state.events.end()) return;
  int removed = 0;
  RemoveObjectEntries(it->second.objects, object, removed);
  if ((counted->second -= removed) <= 0) state.subscriptionCounts.erase(counted);
}

void UnsubscribeFromAllEvents(Entity* object) {
  EventState& state = State();
  if (!state.subscriptionCounts.erase(object)) return;
  int removed = 0;
  for (auto& [name, subscriptions] : state.events) RemoveObjectEntries(subscriptions.objects, object, removed);
}

void ClearEventSubscriptions() {
  EventState& state = State();
  state.subscriptionCounts.clear();
  if (state.walkDepth == 0) {
    state.events.clear();
    return;
  }
  for (auto& [name, subscriptions] : state.events) {
    for (auto& entry : subscriptions.objects) entry.object = nullptr;
    std::fill(subscriptions.classes.begin(), subscriptions.classes.end(), nullptr);
  }
  state.sweepPending = true;
}

int GetNumEventSubscribers(const char* name) {
  if (!name) return 0;
  const EventState& state = State();
  auto it = state.events.find(name);
  if (it == state.events.end()) return 0;
  return int(std::count_if(it->second.objects.begin(), it->second.objects.end(),
                           [](const ObjectSubscription& entry) { return entry.object != nullptr; }));
}

bool CallScriptFunction(Entity* object, const char* name, Word* block) {
  if (!object || !name) return false;
  ScriptFunction* function = object->FindMethod(name);
  if (!function) return false;
  function->Call(object, block);
  return true;
}

void CallScriptFunctionInSubtree(Node* node, const char* name, Word* block, bool forced) {
  if (!node || !name) return;
  WalkScope scope;
  uint32 sequence = State().deathSequence;
  // Handlers may delete or move nodes, so the walk runs over a snapshot.
  std::vector<Node*> nodes;
  for (Node* current = node; current;) {
    bool visit = forced || current->IsEnabled();
    if (visit) nodes.push_back(current);
    current = current->GetNextInSubtree(node, visit);
  }
  for (Node* current : nodes) {
    if (DiedSince(current, sequence) || (!forced && !current->IsEnabled())) continue;
    CallScriptFunction(current, name, block);
  }
}

void CallScriptFunctionOnInstances(ClassType* type, ScriptFunction* function, Word* block, bool forced) {
  if (!type || !function) return;
  WalkScope scope;
  CallOnInstances(type, function, block, nullptr, forced);
}

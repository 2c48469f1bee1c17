#pragma once
// Signals carry a value from one object to an input pin of another. A target
// reference names the pin in the top 4 bits of its id. A target may pass what
// arrives at a pin on to another object's pin (branches do); relay chains are
// followed up to a fixed depth, beyond which the signal is logged and dropped.
//
// Each delivery is announced first (the "sendevent" event, through the entity
// event hooks); an observer may delete the target, which then receives nothing.
// A receiver may send further signals while it handles one; deliveries nested
// more than 256 deep (outputs wired in a loop) are logged once, and from then
// on every signal is dropped until the outermost delivery has returned.
#include "core/ObjectRef.h"

class Entity;

// What Entity::ReceiveSignal gets. The references are untracked.
struct Signal {
  ObjectRef caller;
  ObjectRef target;     // pin included
  ObjectRef activator;  // the object that set the chain off; may be empty
  float value = 0.0f;
};

// The live entity the signal's activator names, or null (also when empty).
Entity* ResolveActivator(const Signal& signal);

// Nothing happens when the target is empty or no longer exists.
void SendSignal(const ObjectRef& caller, const ObjectRef& target, Entity* activator, float value);

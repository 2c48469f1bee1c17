#pragma once
// The common start of the sound nodes' registrations: a class in the category
// "Sfx" under its parent (registered by the caller first), updated in the game
// and in the editor, where designers place and audition sounds.
#include "core/ClassType.h"
#include "core/Types.h"

ClassType* MakeSoundNodeClass(const char* name, ClassType* parent, ClassType::Factory factory, ClassType** slot);

// Whether a raw "flags" value, as the flag listeners receive it, is enabled
// (the node and all its ancestors switched on).
inline bool IsEnabledFlagWord(const void* value) { return (uint32(*static_cast<const Word*>(value)) & 3) == 3; }

#pragma once
// The common start of the sound nodes' registrations: a class in the category
// "Sfx" under its parent (registered by the caller first), updated in the game
// and in the editor, where designers place and audition sounds.
#include "core/ClassType.h"

ClassType* MakeSoundNodeClass(const char* name, ClassType* parent, ClassType::Factory factory, ClassType** slot);

#pragma once
// The common start of the input nodes' registrations: a class under Node in
// the category "Input".
#include "core/ClassType.h"

ClassType* MakeInputNodeClass(const char* name, ClassType::Factory factory, ClassType** slot);

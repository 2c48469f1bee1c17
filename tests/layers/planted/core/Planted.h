#pragma once
// A tree for the layering check to refuse: core/ reaches up into scene/.
#include "platform/Clock.h"
#include "scene/Node.h"

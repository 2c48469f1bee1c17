// Precompiled for the scene layer and every layer above it: the node and
// pivot headers on top of the core ones.
#pragma once
#include "Core.h"
#include "scene/Node.h"
#include "scene/Pivot.h"

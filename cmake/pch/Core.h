// Precompiled for the targets above the platform layer: the standard headers
// and the class registry, entity and vector math headers that nearly every
// engine file reaches.
#pragma once
#include "Std.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/math/Matrix4.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

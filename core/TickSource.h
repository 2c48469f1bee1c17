#pragma once
// The tick source of the profilers: a function that reads a monotonic counter.
// Both profilers read platform::ReadTickCounter unless a test hands them its own
// source, so that measured spans can be driven by hand instead of waited for.
#include "core/Types.h"

using TickSource = uint64 (*)();

#pragma once
// Includes below scene/ are allowed; a window-system header above platform/
// is not.
#include <SDL2/SDL.h>

#include "core/Planted.h"

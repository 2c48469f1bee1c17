#pragma once
// Random bytes from the operating system, for new global ids. Not the game's
// random generator (that one is deterministic and lives in core/Random.h).
#include <cstddef>

namespace platform {

// Fills `size` bytes; false when the system source could not be read.
bool ReadRandomBytes(void* buffer, size_t size);

}  // namespace platform

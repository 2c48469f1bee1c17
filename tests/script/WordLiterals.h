#pragma once
// Script values as the one word they occupy, written short in the tests'
// tables of expected results.
#include "core/Types.h"

inline Word I(int32 value) { return IntToWord(value); }
inline Word F(float value) { return FloatToWord(value); }

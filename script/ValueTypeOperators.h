#pragma once
// Registers the script value types, their members and every operator, method
// and conversion, in the fixed order that compiled code depends on (a type
// function is called by its index within its type), then enters the type
// names into the keyword table. Run once by the script registration; types
// and functions already registered are not added twice.
void RegisterValueTypeOperators();

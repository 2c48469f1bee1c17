#pragma once
// Keyboard scan codes as the engine numbers keys: the PC scan-code set 1, with
// 0x80 added for the extended keys (cursor block, right-hand modifiers, ...).
// The keyboard snapshot of the window-system backends is indexed by these.
//
// Window systems report keys by USB HID usage id (SDL's scancodes are those
// ids); one table turns them into scan codes. A key without a scan code reads
// as 0, which no key uses.
#include <cstdint>

namespace platform {

// The scan code of a HID usage id; 0 for an unmapped or out-of-range id.
uint8_t ScanCodeFromUsage(int usage);
// The HID usage id of a scan code (the first key of the table with it); 0 for
// a scan code no key has.
int UsageFromScanCode(uint8_t scanCode);

}  // namespace platform

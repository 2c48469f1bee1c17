#pragma once
// What a device draws into the window on each present, after the back buffer
// is blitted there and before the swap: the editor's interface. The overlay
// is drawn with the window's own framebuffer bound; the device sends its
// whole state again afterwards. At most one overlay; main thread only.
#include <functional>

namespace platform {

// Called with the window's drawable size in pixels.
using PresentOverlay = std::function<void(int width, int height)>;

// Installs the overlay; an empty function removes it.
void SetPresentOverlay(PresentOverlay overlay);
const PresentOverlay& GetPresentOverlay();

// Called by a device about to destroy its context, while the context is still
// current: the overlay frees what it made in it, and makes it anew in the
// next device's context.
using OverlayContextEnding = std::function<void()>;
void SetOverlayContextEnding(OverlayContextEnding ending);
const OverlayContextEnding& GetOverlayContextEnding();

}  // namespace platform

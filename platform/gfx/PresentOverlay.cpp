#include "platform/gfx/PresentOverlay.h"

namespace platform {

namespace {

PresentOverlay& Overlay() {
  static PresentOverlay overlay;
  return overlay;
}

}  // namespace

void SetPresentOverlay(PresentOverlay overlay) { Overlay() = std::move(overlay); }

const PresentOverlay& GetPresentOverlay() { return Overlay(); }

}  // namespace platform

#include "platform/gfx/PresentOverlay.h"

namespace platform {

namespace {

PresentOverlay& Overlay() {
  static PresentOverlay overlay;
  return overlay;
}

OverlayContextEnding& Ending() {
  static OverlayContextEnding ending;
  return ending;
}

}  // namespace

void SetPresentOverlay(PresentOverlay overlay) { Overlay() = std::move(overlay); }

const PresentOverlay& GetPresentOverlay() { return Overlay(); }

void SetOverlayContextEnding(OverlayContextEnding ending) { Ending() = std::move(ending); }

const OverlayContextEnding& GetOverlayContextEnding() { return Ending(); }

}  // namespace platform

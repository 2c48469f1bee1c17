#pragma once
// The loading screen: a full-window colour, an optional centred image, a
// progress bar and a line of text, drawn straight to the render device while
// start-up runs and while a scene loads (before the scene can draw itself).
// Each frame is complete: begin, clear, image, bar, text, end and present.
//
// Its look comes from the configuration store, read on every frame as
// integers (so "0x" gives hexadecimal ARGB with alpha; a decimal number
// without alpha bits is transparent):
//   loadscreen_color_bg          clear colour
//   loadscreen_image             resource name of the image, drawn at its own size
//   loadscreen_color_bar_empty   the whole bar
//   loadscreen_color_bar_full    its filled part
//   loadscreen_color_text        the status text
//   loadscreen_show_text         "true" draws the status text
// Missing keys are 0 (black, invisible bar) and false.
//
// A loader reports progress per object, far more often than a screen can be
// shown (each present waits for the display), so frames are drawn at most
// once per 1/30 s of the clock: the first one, one whose fraction reaches 1 and
// any after that time are drawn; the others do nothing.
//
// The image is loaded once, on the first frame that names one, and kept for
// the rest of the run (a changed key does not replace it); it is a shared
// resource, so shutdown releases the loading screen's reference.
// Main thread only.
#include "core/TickSource.h"
#include "core/math/Vector.h"

// Draws one loading-screen frame with the bar filled to fraction (not
// clamped) and text over it; does nothing without a render device, when
// BeginScene fails, or within 1/30 s of the last frame.
void ShowLoadingScreen(float fraction, const char* text);
// The scene loader's progress callback: shows the loading screen.
void LoadingScreenProgress(int depth, float fraction, const char* text);

// Releases the loading-screen image, if one was loaded (shutdown).
void ReleaseLoadingScreenImage();
// Releases the image and forgets the last frame's time (tests, shutdown).
void ResetLoadingScreen();
// Replaces the clock the frame limit reads (ticks of platform::TickFrequency);
// null restores the platform clock. Tests drive time by hand with it.
void SetLoadingScreenTickSource(TickSource source);

struct ScreenRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const ScreenRect&) const = default;
};
// Where an image of imageSize sits on a viewport of viewportSize: centred
// horizontally, its bottom edge 64 pixels above the middle.
ScreenRect LoadingScreenImageRect(int2 imageSize, int2 viewportSize);

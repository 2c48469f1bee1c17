#pragma once
// The loading screen: a full-window colour, an optional centred image, a
// progress bar and a line of text, drawn straight to the render device while a
// scene loads (before the scene can draw itself). Its colours, image and
// placement come from the configuration store.

// Draws one loading-screen frame with the bar filled to fraction (0-1) and
// text under it; does nothing without a render device.
void ShowLoadingScreen(float fraction, const char* text);
// The scene loader's progress callback: shows the loading screen.
void LoadingScreenProgress(int depth, float fraction, const char* text);

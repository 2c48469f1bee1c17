#include "app/LoadingScreen.h"

// Placeholder until the loading screen is drawn: loading shows nothing.
void ShowLoadingScreen(float, const char*) {}

void LoadingScreenProgress(int, float fraction, const char* text) { ShowLoadingScreen(fraction, text); }

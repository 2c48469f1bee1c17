#include "app/EditorState.h"

void AddRecentFile(const char*) {}
void UpdateWindowTitle() {}
void TakeScreenshot(const char*) {}
void BeginModalDialog() {}
void EndModalDialog() {}

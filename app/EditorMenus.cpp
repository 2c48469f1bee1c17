#include "app/EditorMenus.h"

int FastForwardMenuItem = -1;

bool IsMenuItemChecked(int) { return false; }
void RefreshEditorMenus() {}
void BuildMenuBar() {}

#include "app/EditorMenus.h"

int FastForwardMenuItem = -1;

namespace {
MenuItemCheckedSource checkedSource = nullptr;
}

bool IsMenuItemChecked(int menuItemIndex) { return checkedSource && checkedSource(menuItemIndex); }
void SetMenuItemCheckedSource(MenuItemCheckedSource source) { checkedSource = source; }
void RefreshEditorMenus() {}
void BuildMenuBar() {}

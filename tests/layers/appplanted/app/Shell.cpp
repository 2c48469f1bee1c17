// A shell unit for the structure check to refuse: it reaches past the
// window code's interface, and it forms a circle with Menus.
#include "app/Shell.h"

#include "app/Menus.h"
#include "app/editorwindow/EditorWindow.h"
#include "app/editorwindow/Frame.h"

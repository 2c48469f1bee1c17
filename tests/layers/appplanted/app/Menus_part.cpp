// A part of the Menus unit that includes the shell back.
#include "app/Menus.h"
#include "app/Shell.h"

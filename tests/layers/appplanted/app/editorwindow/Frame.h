#pragma once
// Window code may include the shell.
#include "app/Menus.h"

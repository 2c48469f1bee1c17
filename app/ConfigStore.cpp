#include "app/ConfigStore.h"

Settings* ConfigStore = nullptr;

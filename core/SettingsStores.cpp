#include "core/SettingsStores.h"

Settings* ConfigurationStore = nullptr;
Settings* EditorSettingsStore = nullptr;

void ResetSettingsStores() {
  ConfigurationStore = nullptr;
  EditorSettingsStore = nullptr;
}

/*
 * Names the editor's by-product files and tests a bare file name against the three autosave slots
 * and the three fixed names, ignoring case.
 */
#include "app/EditorFiles.h"

#include "core/TextHelpers.h"

// Any number is formatted, e.g. 2 gives "autosave2.scene".
std::string AutoSaveName(int number) { return "autosave" + std::to_string(number) + ".scene"; }

bool IsEditorByProduct(std::string_view fileName) {
  for (int number = 0; number < kAutoSaveSlots; ++number)
    if (EqualsNoCase(fileName, AutoSaveName(number))) return true;
  for (const char* name : {kPlaySceneName, kStandaloneSceneName, kEditorSettingsName})
    if (EqualsNoCase(fileName, name)) return true;
  return false;
}

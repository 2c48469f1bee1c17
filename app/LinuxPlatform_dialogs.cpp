// Dialogs and folders of the platform, all through the dialog interface.
#include "app/LinuxPlatform.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

const char* LinuxPlatform::GetUserDataFolder() {
  userDataFolder_ = platform::UserDataFolder();
  return userDataFolder_.c_str();
}

const char* LinuxPlatform::FileDialog(const char*, bool, const char*) {
  dialogResult_.clear();
  return dialogResult_.c_str();
}

const char* LinuxPlatform::BrowseForFolder(const char*, const char*) {
  dialogResult_.clear();
  return dialogResult_.c_str();
}

int32_t LinuxPlatform::ShowChoiceDialog(const char* caption, const char* text, const char* buttons) {
  return platform::AskUser(caption ? caption : "", text ? text : "", buttons ? buttons : "");
}

const char* LinuxPlatform::AboutBox(const char*) { return ""; }

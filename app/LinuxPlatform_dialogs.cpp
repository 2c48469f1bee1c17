// Dialogs and folders of the platform, all through the dialog interface.
#include "app/LinuxPlatform.h"

#include <string>
#include <vector>

#include "core/FixedString.h"
#include "core/Log.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"

namespace {

const char* const kAboutText =
    "Kavel\n"
    "A game engine and scene editor in one program.\n"
    "Build scenes of nodes, script them, and run them as a game.";

}  // namespace

const char* LinuxPlatform::GetUserDataFolder() {
  userDataFolder_ = platform::UserDataFolder();
  return userDataFolder_.c_str();
}

std::string LinuxPlatform::TakeDialogPath(const char* operation, const char* dialogName,
                                          const platform::DialogAnswer& answer) {
  if (!answer.error.empty()) {
    // The user asked for a chooser and none came: a silent cancel would look
    // like a dead menu item, so say why on screen as well as in the log.
    std::string line = std::string("The ") + dialogName + " could not open: " + answer.error;
    LogPrintfTo("error", "%s", line.c_str());
    platform::ShowMessageBox(line, "Kavel", platform::MESSAGEBOX_OK | platform::MESSAGEBOX_ICONSTOP);
    return "";
  }
  if (answer.button < 0 || answer.path.empty()) return "";
  // A path cut to fit would name another file: refuse it as a cancel.
  if (answer.path.size() >= FixedString::kCapacity) {
    LogPrintfTo("error", "%s: refused a path of %zu characters (at most %zu fit)", operation, answer.path.size(),
                FixedString::kCapacity - 1);
    return "";
  }
  return answer.path;
}

const char* LinuxPlatform::FileDialog(const char* filter, bool open, const char* initialFolder) {
  platform::DialogRequest request;
  request.kind = open ? platform::DialogKind::FileOpen : platform::DialogKind::FileSave;
  request.title = open ? "Open" : "Save as";
  request.initialPath = initialFolder ? initialFolder : "";
  request.filters = platform::ParseFileFilterList(filter);
  fileDialogResult_ = TakeDialogPath("FileDialog", "file dialog", platform::ShowDialog(request));
  return fileDialogResult_.c_str();
}

const char* LinuxPlatform::BrowseForFolder(const char* title, const char* initialFolder) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::Folder;
  request.title = title ? title : "";
  request.initialPath = initialFolder ? initialFolder : "";
  folderDialogResult_ = TakeDialogPath("BrowseForFolder", "folder dialog", platform::ShowDialog(request));
  return folderDialogResult_.c_str();
}

int32_t LinuxPlatform::ShowChoiceDialog(const char* caption, const char* text, const char* buttons) {
  // Labels beyond the eighth get no button.
  std::string shownButtons;
  std::vector<std::string> labels = platform::SplitButtonLabels(buttons ? buttons : "");
  for (size_t i = 0; i < labels.size(); ++i) {
    if (i) shownButtons += '#';
    shownButtons += labels[i];
  }
  // A box that could not be shown is logged by the dialog layer's report.
  return platform::AskUser(caption ? caption : "", text ? text : "", shownButtons);
}

const char* LinuxPlatform::AboutBox(const char*) {
  platform::DialogRequest request;
  request.title = "About Kavel";
  request.text = kAboutText;
  request.buttons = "OK";
  platform::DialogAnswer answer = platform::ShowDialog(request);
  aboutResult_ = answer.button == 0 ? "OK" : "";
  return aboutResult_.c_str();
}

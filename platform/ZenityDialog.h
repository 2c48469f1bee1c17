#pragma once
// File and folder dialogs on a Linux desktop: the desktop's own dialog program
// "zenity", started directly with an argument vector (never through a shell,
// so names with spaces, quotes or '$' stay whole). The chosen path comes back
// on its standard output; exit status 1 means the user cancelled.
//
// The set-up installs zenity; where it is missing, or cannot open its window,
// a dialog answers as cancelled and says why.
#include <functional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace platform {

// The error text of a dialog that could not be shown because zenity is missing.
extern const char* const kZenityMissing;

// A file pattern that matches without regard to case, as the engine's file
// patterns do: "*.scene" -> "*.[sS][cC][eE][nN][eE]".
std::string CaseInsensitivePattern(const std::string& pattern);

// The argument vector (program name first) for a FileOpen, FileSave or Folder request.
std::vector<std::string> ZenityArguments(const DialogRequest& request);

// Runs zenity for the request. whileWaiting is called about every 50 ms
// while the dialog is open, so the caller's window keeps answering its
// desktop. Answers the path (button 0), or a cancel (button -1, with the
// reason in the error text when the dialog could not be shown). zenity's own
// error stream is kept from the terminal; its last line ends such a reason.
DialogAnswer RunZenityDialog(const DialogRequest& request, const std::function<void()>& whileWaiting);

}  // namespace platform

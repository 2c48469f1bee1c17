#pragma once
// The user's own folders and name as the desktop session defines them.
//
// The desktop folder is the XDG one: XDG_DESKTOP_DIR of user-dirs.dirs (in
// $XDG_CONFIG_HOME, default ~/.config), "$HOME" expanded, else $HOME/Desktop.
// Case is kept: on a case-sensitive file system another case names another
// folder. The home folder is $HOME, else the passwd entry's.
#include <string>

namespace platform {

// The desktop folder with "/" appended; empty when no home folder is known.
std::string GetDesktopFolder();
// The desktop folder named by the text of a user-dirs.dirs file for the given
// home folder, without the trailing "/"; empty when the text names none.
std::string ParseDesktopFolder(const std::string& userDirsText, const std::string& home);
// The login name of the user running the program (passwd entry); empty when
// the user has no entry.
std::string GetUserName();

}  // namespace platform

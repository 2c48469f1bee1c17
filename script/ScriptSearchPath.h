#pragma once
// The folders in which a script's "include" looks for other scripts, in the
// order they are tried.
//
// SetScriptSearchPath logs "Script search-path set to '%s'" with the folder as
// the file system resolves it and replaces the list: with the folder as given,
// or, when recursive and the folder is not empty, with the folder and all its
// sub-folders, depth first in listing order (names without regard to case).
// The empty folder, the base folder, is kept as it is without its sub-folders.
// Each folder of a recursive walk ends in '/'; folders whose name starts with
// '.' are left out, and so are links to folders, which could lead back up the
// tree and never end.
#include <string>

void SetScriptSearchPath(const char* folder, bool recursive);
int GetScriptSearchPathCount();
// The empty text when out of range.
const std::string& GetScriptSearchPath(int index);
void ClearScriptSearchPath();

#pragma once
// Splitting file paths into folder, title and extension. Both '/' and '\\'
// separate folders unless a function says otherwise. The extension is what
// follows the last '.' of the file name: a dot in a folder name starts none
// ("a.b/c" has no extension, so changing it keeps the file name c).
#include <string>

// The '.' that starts the extension: the last one behind the last separator,
// or null when the file name has none.
const char* FindExtensionDot(const char* path);
// nameOut: behind the last separator (null when there is none); extOut: the
// extension's '.' (null when there is none). An empty path writes nothing.
void FindFileNameAndExtension(const char* path, const char** nameOut, const char** extOut);
// The extension's '.' and what follows it, or "" when there is none.
const char* FindExtension(const char* path);

// Splits path into folder (up to and including the last '/', or when there is
// no '/' the last '\\'), title and extension (without its dot). An empty path
// leaves the outputs untouched.
void SplitPath(const char* path, std::string& folder, std::string& title, std::string& extension);
std::string GetFolder(const char* path);
std::string GetFileTitle(const char* path);
std::string GetFileExtension(const char* path);
// Whether path's extension is wanted (no dot), ASCII letter case ignored.
bool HasFileExtension(const char* path, const char* wanted);
// folder + title + "." + ext.
std::string ChangeExtension(const char* path, const char* ext);
// Backslashes become '/', then "A_" goes in front of the file name:
// "dir\\x.png" -> "dir/A_x.png", "x.png" -> "A_x.png".
std::string InsertFileNamePrefix(const char* path);
// A path that must stay below the folder it is relative to (a game folder, an
// archive member), normalised: '\\' becomes '/', empty and "." parts go, a
// trailing '/' stays. False, with out emptied, when the path is absolute
// (a leading '/' or a ':' anywhere, as in "res://" or a drive letter) or has
// a ".." part; an empty path is "" and true.
bool NormalizeRelativePath(const std::string& path, std::string& out);

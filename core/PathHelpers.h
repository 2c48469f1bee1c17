#pragma once
// Splitting file paths into folder, title and extension. Both '/' and '\\'
// separate folders unless a function says otherwise. The extension is what
// follows the last '.' of the whole path, even when that dot sits in a folder
// name ("a.b/c" has the extension "b/c"); stored data was named with that rule.
#include <string>

// nameOut: behind the last separator (null when there is none); extOut: the
// last '.' of the path (null when there is none). An empty path writes nothing.
void FindFileNameAndExtension(const char* path, const char** nameOut, const char** extOut);
// The last '.' of the path and what follows it, or "" when there is none.
const char* FindExtension(const char* path);

// Splits path into folder (up to and including the last '/', or when there is
// no '/' the last '\\'), title and extension (without its dot). An empty path
// leaves the outputs untouched.
void SplitPath(const char* path, std::string& folder, std::string& title, std::string& extension);
std::string GetFolder(const char* path);
std::string GetFileTitle(const char* path);
std::string GetFileExtension(const char* path);
// folder + title + "." + ext.
std::string ChangeExtension(const char* path, const char* ext);
// Backslashes become '/', then "A_" goes in front of the file name:
// "dir\\x.png" -> "dir/A_x.png", "x.png" -> "A_x.png".
std::string InsertFileNamePrefix(const char* path);

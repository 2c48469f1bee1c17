#include "core/PathHelpers.h"

#include <strings.h>

#include <cstring>

const char* FindExtensionDot(const char* path) {
  if (!path) return nullptr;
  const char* dot = nullptr;
  for (const char* at = path; *at; ++at) {
    if (*at == '.') dot = at;
    if (*at == '/' || *at == '\\') dot = nullptr;
  }
  return dot;
}

void FindFileNameAndExtension(const char* path, const char** nameOut, const char** extOut) {
  if (!path || !*path) return;
  *nameOut = nullptr;
  for (const char* at = path; *at; ++at) {
    if (*at == '/' || *at == '\\') *nameOut = at + 1;
  }
  *extOut = FindExtensionDot(path);
}

const char* FindExtension(const char* path) {
  const char* dot = FindExtensionDot(path);
  return dot ? dot : "";
}

void SplitPath(const char* path, std::string& folder, std::string& title, std::string& extension) {
  if (!path || !*path) return;
  std::string rest = path;
  if (const char* dot = FindExtensionDot(path)) {
    extension = dot + 1;
    rest.resize(size_t(dot - path));
  } else {
    extension.clear();
  }
  size_t separator = rest.rfind('/');
  if (separator == std::string::npos) separator = rest.rfind('\\');
  if (separator == std::string::npos) {
    folder.clear();
    title = rest;
  } else {
    folder = rest.substr(0, separator + 1);
    title = rest.substr(separator + 1);
  }
}

std::string GetFolder(const char* path) {
  std::string folder, title, extension;
  SplitPath(path, folder, title, extension);
  return folder;
}

std::string GetFileTitle(const char* path) {
  std::string folder, title, extension;
  SplitPath(path, folder, title, extension);
  return title;
}

std::string GetFileExtension(const char* path) {
  std::string folder, title, extension;
  SplitPath(path, folder, title, extension);
  return extension;
}

bool HasFileExtension(const char* path, const char* wanted) {
  return strcasecmp(GetFileExtension(path).c_str(), wanted ? wanted : "") == 0;
}

std::string ChangeExtension(const char* path, const char* ext) {
  std::string folder, title, extension;
  SplitPath(path, folder, title, extension);
  return folder + title + "." + (ext ? ext : "");
}

std::string InsertFileNamePrefix(const char* path) {
  std::string copy = path ? path : "";
  for (char& c : copy) {
    if (c == '\\') c = '/';
  }
  size_t slash = copy.rfind('/');
  if (slash == std::string::npos) return "A_" + copy;
  return copy.substr(0, slash) + "/A_" + copy.substr(slash + 1);
}

bool NormalizeRelativePath(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return true;
  if (path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos) return false;
  std::string part;
  auto take = [&]() {
    if (part == "..") return false;
    if (!part.empty() && part != ".") out += part + "/";
    part.clear();
    return true;
  };
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!take()) break;
    } else {
      part += c;
    }
  }
  if (part == ".." || !take()) {
    out.clear();
    return false;
  }
  // Only a path that ended in a separator keeps its trailing '/'.
  char last = path.back();
  if (!out.empty() && last != '/' && last != '\\' && !path.ends_with("/.") && !path.ends_with("\\."))
    out.pop_back();
  return true;
}

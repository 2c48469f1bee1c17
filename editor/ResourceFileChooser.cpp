/*
 * Sends each resource file question to the installed chooser, or to the platform dialog service
 * while none is installed. The chooser pointer is the only shared state. Without it, each call
 * builds a dialog request from the kind and then trims the answer.
 */
#include "editor/ResourceFileChooser.h"

#include "core/FileSystem.h"
#include "platform/Dialogs.h"
#include "scene/KindFolders.h"

namespace {

ResourceFileChooser g_chooser = nullptr;

std::string AskThroughDialogs(const char* kind, bool open) {
  const std::string extension = kind ? kind : "";
  platform::DialogRequest request;
  request.kind = open ? platform::DialogKind::FileOpen : platform::DialogKind::FileSave;
  request.title = open ? "Open " + extension : "Save " + extension;
  request.initialPath = GetKindFolder(kind);
  if (!extension.empty()) request.filters = {{extension, {"*." + extension}}};
  std::string path = platform::ShowDialog(request).path;
  if (path.empty()) return path;
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The '.' is looked for only after the last '/', so with kind "mesh" both "models/rock" and
  // "a.b/rock" gain ".mesh", while "rock.old" stays as it is.
  if (path.find('.', nameStart) == std::string::npos && !extension.empty()) path += "." + extension;
  FileSystem* fileSystem = FileSystem::Get();
  // Without a file system the dialog's path comes back with its base folder still in it.
  return fileSystem ? fileSystem->StripBasePath(path.c_str()) : path;
}

}  // namespace

void SetResourceFileChooser(ResourceFileChooser chooser) { g_chooser = chooser; }

std::string ChooseEditorResourceFile(const char* kind, bool open) {
  return g_chooser ? g_chooser(kind, open) : AskThroughDialogs(kind, open);
}

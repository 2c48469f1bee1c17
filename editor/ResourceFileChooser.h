#pragma once
// The editor's file choice for a resource kind ("mesh", ...), answered as a
// path relative to the resource folder. The shell installs its chooser (the
// kind's remembered folder, the question for files outside the resource
// path); until then the choice goes straight to the process-wide dialog
// service: a file dialog for the kind starting in its remembered folder,
// ".<kind>" added to a name without '.', the base folder stripped. Empty when
// cancelled. Main thread only.
#include <string>

using ResourceFileChooser = std::string (*)(const char* kind, bool open);

// Installs the chooser; null restores the dialog-service fallback.
void SetResourceFileChooser(ResourceFileChooser chooser);
// Asks for a file of the kind to open or to save; "" when nothing was chosen.
std::string ChooseEditorResourceFile(const char* kind, bool open);

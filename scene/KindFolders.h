#pragma once
// The seam for the last folder the editor used per file kind ("branch",
// "mesh", ...), which the shell keeps in its editor settings. The scene's own
// dialogs (a branch's "save as") start there and remember where the user
// went. Until the shell installs its store, dialogs start in the file
// system's base folder and nothing is remembered.
#include <string>

class KindFolders {
 public:
  virtual ~KindFolders() = default;
  // The remembered folder, "" when there is none.
  virtual std::string GetKindFolder(const char* kind) = 0;
  virtual void SetKindFolder(const char* kind, const char* folder) = 0;
};

// Installs the store (not owned); null: none.
void SetKindFolders(KindFolders* store);
// Where a dialog for the kind starts: the remembered folder, else the base folder.
std::string GetKindFolder(const char* kind);
void SetKindFolder(const char* kind, const char* folder);

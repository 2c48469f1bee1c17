#pragma once
// The check a file must pass before a save overwrites it (version control:
// check the file out, or ask about a write-protected file). The scene and
// branch writers ask it; the version-control plug-in installs the real one
// later. Until then every save may go ahead.
class SaveCheck {
 public:
  virtual ~SaveCheck() = default;
  // False refuses the save. flags: the check's option bits (writers pass 2).
  virtual bool CheckOutForSave(const char* path, int flags) = 0;
};

// Installs the check (not owned); null restores the one that allows every save.
void SetSaveCheck(SaveCheck* check);
bool CheckOutForSave(const char* path, int flags);

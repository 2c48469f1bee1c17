#pragma once
// The checks a file must pass before it is opened for editing or a save
// overwrites it (version control: check the file out, or ask about a
// write-protected file). The scene and branch code ask them; the shell's
// version-control part installs the real ones later. Until then every edit
// and every save may go ahead.
class SaveCheck {
 public:
  virtual ~SaveCheck() = default;
  // False refuses the save. flags: the check's option bits (writers pass 2).
  virtual bool CheckOutForSave(const char* path, int flags) = 0;
  // False refuses the edit (opening a branch for editing).
  virtual bool CheckOutForEdit(const char* /*path*/, int /*flags*/) { return true; }
};

// Installs the checks (not owned); null restores the ones that allow everything.
void SetSaveCheck(SaveCheck* check);
bool CheckOutForSave(const char* path, int flags);
bool CheckOutForEdit(const char* path, int flags);

#pragma once
// The version-control seam: the operations the engine asks of an optional
// version-control plug-in, and the one process-wide pointer to it. The scene
// code (branches, the save and edit checks) calls through it; the shell loads
// the plug-in and installs it later. Null means there is none: every file then
// counts as "not under version control" (state 0).
//
// Paths handed to the plug-in are resource-relative (the file system's base
// path stripped). Main thread only; the plug-in is called synchronously.

// File states GetStatus answers.
enum : int {
  VC_NONE = 0,            // not under version control
  VC_NOT_OPENED = 1,      // under version control, not opened for edit here
  VC_OPENED_ELSEWHERE = 2,// checked out by somebody else
  VC_OPENED_HERE = 3,     // opened for edit by this user (4 counts the same)
  VC_OPENED_HERE_TOO = 4,
};

class VersionControl {
 public:
  virtual ~VersionControl() = default;
  virtual int GetStatus(const char* path) = 0;
  // Refreshes the plug-in's view of a folder ("." is the resource base folder).
  virtual void RefreshStatus(const char* folder) = 0;
  virtual void Notify() = 0;
  virtual bool OpenForEdit(const char* path) = 0;
  virtual void Revert(const char* path) = 0;
  virtual void Commit(const char* path) = 0;
  virtual bool IsEnabled() = 0;
  virtual void SetEnabled(bool on) = 0;
};

// What a plug-in library exports, unmangled (extern "C"):
//   VersionControl* CreateVersionControlObject();  the one object, never deleted
//   int KavelVersionControlInterface();            the revision below
// The revision changes whenever the class above changes its virtual functions,
// so a plug-in built against another layout is refused instead of called
// through the wrong slots.
constexpr int kVersionControlInterfaceRevision = 1;
using CreateVersionControlObjectFunction = VersionControl* (*)();
using VersionControlInterfaceFunction = int (*)();

// The installed plug-in object, or null. Not owned.
VersionControl* GetVersionControl();
void SetVersionControl(VersionControl* plugIn);
// The path as the plug-in names it: the file system's base path stripped.
const char* VersionControlPath(const char* path);
// GetStatus of the file, 0 without a plug-in.
int GetVersionControlStatus(const char* path);
// No plug-in (part of the global reset).
void ResetVersionControl();

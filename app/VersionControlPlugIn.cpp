/*
 * Connects the editor to an optional version-control library and supplies the checks run before a
 * file is edited or overwritten. StartVersionControl installs the checks object as the SaveCheck
 * for editor runs. If the platform and configuration allow, LoadVersionControlPlugIn then opens
 * the library, verifies its two exports and interface revision, and installs its object inside
 * GuardedVersionControl, so any exception from the library is logged and turned into a neutral
 * answer. Both checks fetch the installed object through GetVersionControl and share AskPlugIn,
 * which reads the file's state, asks the user and opens the file for edit; the save check then
 * also handles write protection. StopVersionControl removes both installations but leaves the
 * library and the object alive.
 */
#include "app/VersionControlPlugIn.h"

#include <exception>
#include <string>
#include <strings.h>

#include "app/EditorState.h"
#include "app/Platform.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/SettingsStores.h"
#include "platform/PlugIn.h"
#include "scene/SaveCheck.h"
#include "scene/VersionControl.h"

namespace {

// Runs a call into the plug-in; an exception it throws stays here, is logged
// and makes the call answer `failed`.
template <typename Result, typename Call>
Result Guarded(const char* operation, Result failed, Call call) {
  try {
    return call();
  } catch (const std::exception& error) {
    LogPrintf("Version control plug-in failed in %s: %s", operation, error.what());
  } catch (...) {
    LogPrintf("Version control plug-in failed in %s", operation);
  }
  // Reached only after one of the handlers has logged, so a call that returns normally never
  // yields failed.
  return failed;
}

// What the engine installs: the plug-in's object behind a guard on every call.
// A failed call counts as state 0, a failed open or "not enabled".
class GuardedVersionControl final : public VersionControl {
 public:
  void Wrap(VersionControl* object) { plugIn = object; }

  int GetStatus(const char* path) override {
    // A throwing GetStatus yields VC_NONE, which AskPlugIn receives in place of a real state.
    return Guarded("GetStatus", int(VC_NONE), [&] { return plugIn->GetStatus(path); });
  }
  void RefreshStatus(const char* folder) override {
    // The void calls are wrapped in lambdas that return true only so that Guarded has a result
    // type; the value is discarded.
    Guarded("RefreshStatus", false, [&] { plugIn->RefreshStatus(folder); return true; });
  }
  void Notify() override {
    Guarded("Notify", false, [&] { plugIn->Notify(); return true; });
  }
  bool OpenForEdit(const char* path) override {
    // A throwing OpenForEdit counts as a failed open, which AskPlugIn handles exactly like a
    // plug-in that answered false.
    return Guarded("OpenForEdit", false, [&] { return plugIn->OpenForEdit(path); });
  }
  void Revert(const char* path) override {
    Guarded("Revert", false, [&] { plugIn->Revert(path); return true; });
  }
  void Commit(const char* path) override {
    Guarded("Commit", false, [&] { plugIn->Commit(path); return true; });
  }
  bool IsEnabled() override {
    // A throwing IsEnabled reads as not enabled.
    return Guarded("IsEnabled", false, [&] { return plugIn->IsEnabled(); });
  }
  void SetEnabled(bool on) override {
    Guarded("SetEnabled", false, [&] { plugIn->SetEnabled(on); return true; });
  }

 private:
  // Set by Wrap before the wrapper is installed; the forwarding methods use it unchecked, so
  // SetVersionControl must not receive this wrapper before Wrap has run.
  VersionControl* plugIn = nullptr;
};

// The one installed wrapper; like the plug-in's object it is never deleted.
GuardedVersionControl guardedPlugIn;

// Adapter from the scene's SaveCheck interface to the two free functions below; it holds no state,
// so one static instance serves every call.
class VersionControlChecks final : public SaveCheck {
 public:
  bool CheckOutForSave(const char* path, int flags) override { return VersionControlCheckOutForSave(path, flags); }
  bool CheckOutForEdit(const char* path, int flags) override { return VersionControlCheckOutForEdit(path, flags); }
};

VersionControlChecks installedChecks;

// Used when the configuration lacks "version_control_dll" or holds an empty value there.
constexpr const char* kDefaultLibrary = "subversion.so";

std::string LibraryName(const Settings& configuration) {
  std::string name = configuration.HasKey("version_control_dll") ? configuration.GetString("version_control_dll") : "";
  if (name.empty()) return kDefaultLibrary;
  // Configurations written for the old system name a ".dll"; the library here
  // is the ".so" of the same name.
  const size_t suffix = 4;
  // Example: "vcs.DLL" has size 7 > 4 and its last four characters match ".dll" ignoring case, so
  // it becomes "vcs.so"; a bare ".dll" of size 4 is kept as given.
  if (name.size() > suffix && strcasecmp(name.c_str() + name.size() - suffix, ".dll") == 0)
    name.replace(name.size() - suffix, suffix, ".so");
  return name;
}

// The plug-in's object, or null with the reason.
VersionControl* CreateObject(void* library, std::string& reason) {
  // Both exports are looked up before either is called, so a library that lacks one is refused
  // without running any exported code.
  auto create = reinterpret_cast<CreateVersionControlObjectFunction>(
      platform::FindPlugInSymbol(library, "CreateVersionControlObject"));
  auto revision = reinterpret_cast<VersionControlInterfaceFunction>(
      platform::FindPlugInSymbol(library, "KavelVersionControlInterface"));
  if (!create || !revision) {
    // When both exports are missing, the reason names only CreateVersionControlObject.
    reason = !create ? "no CreateVersionControlObject export" : "no KavelVersionControlInterface export";
    return nullptr;
  }
  // A throwing revision query is treated as the answer -1 and compared like any other answer.
  int answered = Guarded("KavelVersionControlInterface", -1, [&] { return revision(); });
  // create() is called only after an exact revision match, so no object is made by a library of
  // another revision.
  if (answered != kVersionControlInterfaceRevision) {
    reason = "interface revision " + std::to_string(answered) + ", expected " +
             std::to_string(kVersionControlInterfaceRevision);
    return nullptr;
  }
  VersionControl* object =
      Guarded("CreateVersionControlObject", static_cast<VersionControl*>(nullptr), [&] { return create(); });
  if (!object) reason = "no object made";
  return object;
}

enum class Outcome { Refuse, Allow };

// The plug-in's part of both checks. A save's questions end in "Save anyway?"
// and a save is asked "Open for edit?" even when it may go on without.
Outcome AskPlugIn(VersionControl& plugIn, const char* path, int flags, bool forSave) {
  using platform::ANSWER_CANCEL;
  using platform::ANSWER_NO;
  using platform::ANSWER_YES;
  // shown keeps the path as given, for messages; relative is the form VersionControlPath produces,
  // for the plug-in's calls.
  const std::string shown = path;
  const std::string relative = VersionControlPath(path);
  const char* anyway = forSave ? "Save anyway?" : "Continue anyway?";
  const bool quiet = (flags & CHECKOUT_QUIET) != 0;
  const bool mayContinue = (flags & CHECKOUT_MAY_CONTINUE) != 0;
  // The answer whenever the check-out does not happen: with CHECKOUT_MAY_CONTINUE the operation
  // may go on, without it the operation is refused.
  const Outcome withoutCheckOut = mayContinue ? Outcome::Allow : Outcome::Refuse;
  auto askAnyway = [&](const std::string& text) {
    // Only an explicit Yes allows; No or a closed box refuses.
    return ShowMessageBox(text + anyway, kVersionControlCaption, platform::MESSAGEBOX_YESNO) == ANSWER_YES
               ? Outcome::Allow
               : Outcome::Refuse;
  };

  const int state = plugIn.GetStatus(relative.c_str());
  // Example for this branch: a quiet check returns withoutCheckOut with no box; otherwise
  // MAY_CONTINUE asks "anyway?", and without it an OK box is shown and the answer is Refuse.
  if (state == VC_OPENED_ELSEWHERE) {
    const std::string text = "File \"" + shown + "\" is under version control and checked out by somebody else. ";
    if (quiet) return withoutCheckOut;
    if (mayContinue) return askAnyway(text);
    ShowMessageBox(text + "Can't open for edit.", kVersionControlCaption, platform::MESSAGEBOX_OK);
    return Outcome::Refuse;
  }
  // Any state other than these two ends the check with Allow; only a file not yet opened goes on
  // to be opened for edit.
  if (state != VC_NOT_OPENED) return Outcome::Allow;

  // No question is shown when quiet, nor for an edit that may continue anyway. Example: flags
  // CHECKOUT_MAY_CONTINUE with forSave false show no box and go straight to OpenForEdit.
  if (!quiet && (forSave || !mayContinue)) {
    int answer = ShowMessageBox("File \"" + shown + "\" is under version control. Open for edit?",
                                kVersionControlCaption, platform::MESSAGEBOX_YESNOCANCEL);
    if (answer == ANSWER_NO) return withoutCheckOut;
    if (answer == ANSWER_CANCEL) return Outcome::Refuse;
    // An answer other than Yes, No or Cancel lets the operation go on without opening the file.
    if (answer != ANSWER_YES) return Outcome::Allow;
  }
  if (plugIn.OpenForEdit(relative.c_str())) {
    LogPrintf("File \"%s\" opened for edit.", path);
    return Outcome::Allow;
  }
  // A failed open follows the same three branches as a file checked out elsewhere.
  const std::string failed = "Failed to open \"" + shown + "\" for edit. ";
  if (quiet) return withoutCheckOut;
  if (mayContinue) return askAnyway(failed);
  ShowMessageBox(failed + "Contact your admin if problem persists.", kVersionControlCaption, platform::MESSAGEBOX_OK);
  return Outcome::Refuse;
}

}  // namespace

// On every failure exactly one line is logged, false is returned and whatever version control was
// installed before stays installed.
bool LoadVersionControlPlugIn(const Settings& configuration) {
  const std::string name = LibraryName(configuration);
  std::string reason;
  void* library = platform::OpenPlugIn(name, reason);
  if (!library) {
    LogPrintf("Failed to load version control dll '%s': %s", name.c_str(), reason.c_str());
    return false;
  }
  // The library stays loaded even when it is refused: its code may already
  // have run, and unloading it buys nothing.
  VersionControl* object = CreateObject(library, reason);
  if (!object) {
    LogPrintf("version control dll loaded but failed to create object: %s (%s)", reason.c_str(), name.c_str());
    return false;
  }
  // Wrap must come before SetVersionControl, so the installed wrapper never forwards through a
  // null object.
  guardedPlugIn.Wrap(object);
  SetVersionControl(&guardedPlugIn);
  LogPrintf("version control dll '%s' loaded successfully", name.c_str());
  return true;
}

void StartVersionControl(bool editorRun, uint32_t platformCapabilities) {
  if (!editorRun) return;
  // The checks are installed before the capability and configuration tests, so an editor running
  // without the plug-in still gets the save check's write-protection prompt.
  SetSaveCheck(&installedChecks);
  if (!(platformCapabilities & PLATFORM_CAPS_EDITOR_UI) || !ConfigurationStore) return;
  // A missing key counts as enabled; only a key present with a false value skips loading.
  if (ConfigurationStore->HasKey("version_control") && !ConfigurationStore->GetBool("version_control")) return;
  LoadVersionControlPlugIn(*ConfigurationStore);
}

void StopVersionControl() {
  // Only the registrations are cleared; neither the check object nor the wrapped plug-in object is
  // deleted.
  SetSaveCheck(nullptr);
  SetVersionControl(nullptr);
}

bool VersionControlCheckOutForEdit(const char* path, int flags) {
  VersionControl* plugIn = GetVersionControl();
  // With no plug-in, no path, or CHECKOUT_SKIP_PLUGIN, the edit check allows; unlike the save
  // check, it has no write-protection step.
  if (!plugIn || !path || (flags & CHECKOUT_SKIP_PLUGIN)) return true;
  return AskPlugIn(*plugIn, path, flags, false) == Outcome::Allow;
}

bool VersionControlCheckOutForSave(const char* path, int flags) {
  FileSystem* fileSystem = FileSystem::Get();
  // A file that does not exist yet has nothing to overwrite, so the save goes on without any
  // question; the same holds when there is no file system.
  if (!path || !fileSystem || !fileSystem->Exists(path)) return true;
  VersionControl* plugIn = GetVersionControl();
  // A plug-in refusal ends the check before the write-protection test; Allow falls through to that
  // test.
  if (plugIn && !(flags & CHECKOUT_SKIP_PLUGIN) && AskPlugIn(*plugIn, path, flags, true) == Outcome::Refuse)
    return false;
  int attributes = fileSystem->GetAttributes(path);
  if (attributes == FILE_MISSING || !(attributes & FILE_READ_ONLY)) return true;
  // A quiet save lifts the protection without asking; otherwise only an explicit No refuses.
  if (!(flags & CHECKOUT_QUIET) &&
      ShowMessageBox("\"" + std::string(path) + "\" is write-protected. Overwrite?", "Write alert",
                     platform::MESSAGEBOX_YESNO) == platform::ANSWER_NO)
    return false;
  fileSystem->SetReadOnly(path, FILE_READ_ONLY, 0);
  // Somebody else's file stays closed to us; the write then fails and is
  // reported as a failed save.
  if (fileSystem->GetAttributes(path) & FILE_READ_ONLY) LogPrintf("Could not make '%s' writable", path);
  // The save goes ahead even when the flag stayed set.
  return true;
}

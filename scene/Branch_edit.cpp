// Branch: the editing side (open, close, save, save as, reload on file change,
// version-control state).
#include <cstring>
#include <string>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdPath.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "platform/Dialogs.h"
#include "scene/Branch.h"
#include "scene/BranchResource.h"
#include "scene/KindFolders.h"
#include "scene/NamedEvents.h"
#include "scene/SaveCheck.h"
#include "scene/SceneGlobals.h"
#include "scene/VersionControl.h"

namespace {

constexpr const char* kCloseTitle = "Close alert";

// The answers of the close question.
enum CloseAnswer { kSave = 0, kRevert = 1, kCancel = 2 };

// The buttons are listed in CloseAnswer order, so AskUser's answer maps onto it directly. An
// unknown state cancels without asking.
CloseAnswer AskHowToClose(int state) {
  switch (state) {
    case VC_NONE:
      return CloseAnswer(platform::AskUser(kCloseTitle, "The branch may have changed. Do you want to save?",
                                           "Yes#No (revert)#Cancel"));
    case VC_NOT_OPENED:
      return CloseAnswer(platform::AskUser(
          kCloseTitle,
          "The branch may have changed but is not checked out. Do you want to check out, then save and commit?",
          "Yes#No (revert)#Cancel"));
    case VC_OPENED_ELSEWHERE: {
      int answer = platform::AskUser(
          kCloseTitle, "The branch may have changed but is checked out from SVN by someone else. Revert now?",
          "OK#Cancel");
      // Only OK or Cancel are offered here, so OK means revert.
      return answer == 0 ? kRevert : kCancel;
    }
    case VC_OPENED_HERE:
    case VC_OPENED_HERE_TOO:
      return CloseAnswer(platform::AskUser(kCloseTitle, "The branch may have changed. Do you want to save and commit?",
                                           "Yes#No (revert)#Cancel"));
    default:
      return kCancel;
  }
}

}  // namespace

bool Branch::Save() {
  // A branch with no children or one that is closed is not saved.
  if (!GetFirstChild() || HasBranchFlag(BRANCH_CLOSED)) return false;
  if (!resource) return SaveAs();
  // Set before writing, so that CheckFileChanged watches this instance's file afterwards.
  branchFlags |= BRANCH_LOADED;
  // Before writing, so that the file names the relays' current targets.
  RefreshRelayHints();
  if (!resource->Save(this, GetIdSystem())) {
    // Nothing is recorded and no instance is told to reload.
    LogPrintf("Branch '%s' could not be saved", resource->GetPath());
    return false;
  }
  // This instance and the resource record the new file time, so this instance does not treat its
  // own write as an outside change.
  fileTime = resource->GetFileTime();
  resource->SetStoredFileTime(fileTime);
  SendEvent("reload_resources", nullptr, true);
  return true;
}

bool Branch::SaveAs() {
  if (!GetFirstChild()) return false;
  branchFlags |= BRANCH_LOADED;
  platform::DialogRequest request;
  request.kind = platform::DialogKind::FileSave;
  request.title = "Save branch";
  request.initialPath = GetKindFolder("branch");
  request.filters = {{"Kavel Branch", {"*.branch"}}};
  platform::DialogAnswer answer = platform::ShowDialog(request);
  // An empty path means the dialog was cancelled.
  if (answer.path.empty()) return false;

  std::string path = answer.path;
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  // The extension is added only when the file name has no dot. "level/door" becomes
  // "level/door.branch", and "door.v2" is kept.
  if (name.find('.') == std::string::npos) path += ".branch";
  FileSystem* fileSystem = FileSystem::Get();
  std::string stored = fileSystem ? fileSystem->StripBasePath(path.c_str()) : path;
  size_t slash = stored.find_last_of('/');
  // Remembers the folder for the next branch dialog.
  SetKindFolder("branch", slash == std::string::npos ? "" : stored.substr(0, slash).c_str());

  if (!resource) TakeResource(new BranchResource("", nullptr));
  // Renamed before saving so the write goes to the chosen file.
  resource->Rename(stored.c_str(), nullptr, false);
  RefreshRelayHints();
  if (!resource->Save(this, GetIdSystem())) {
    LogPrintf("Branch '%s' could not be saved", resource->GetPath());
    return false;
  }
  fileTime = resource->GetFileTime();
  resource->SetStoredFileTime(fileTime);
  // Version control is not queried while the game plays.
  if (!GamePlaying) versionControlState = GetVersionControlStatus(resource->GetPath());
  SendEvent("reload_resources", nullptr, true);
  return true;
}

void Branch::Open() {
  // Only a closed branch with a file is checked out and opened. Otherwise an open but locked
  // branch is just unlocked.
  if (HasBranchFlag(BRANCH_CLOSED) && resource) {
    if (!GamePlaying) versionControlState = GetVersionControlStatus(resource->GetPath());
    // A failed checkout leaves the branch closed.
    if (!CheckOutForEdit(resource->GetPath(), 0)) return;
    if (versionControlState == VC_NOT_OPENED) versionControlState = VC_OPENED_HERE;
    // Only one instance may edit a file; this one stays closed.
    if (!resource->TryOpenForEdit(this)) {
      LogPrintf("Branch '%s' is already opened by another branch instance. The closed-flag on this instance has "
                "therefore been set.",
                resource->GetPath());
      return;
    }
    branchFlags &= ~BRANCH_CLOSED;
    SetFlag(NODE_LOCKED, false);
    ShareVersionControlState();
  } else if (HasFlag(NODE_LOCKED)) {
    SetFlag(NODE_LOCKED, false);
  }
  SendUndoLabel("Open");
}

void Branch::MarkClosed() {
  branchFlags |= BRANCH_CLOSED;
  SetFlag(NODE_LOCKED, true);
  if (resource) resource->CloseForEdit(this);
}

void Branch::Close() {
  if (HasBranchFlag(BRANCH_CLOSED)) return;
  // Walks the whole subtree; any open inner branch blocks the close.
  for (Node* node = GetFirstChild(); node; node = node->GetNextInSubtree(this, true)) {
    Branch* inner = CastToBranch(node);
    if (inner && !inner->HasBranchFlag(BRANCH_CLOSED)) {
      platform::AskUser(kCloseTitle, "The branch can't be closed because there are still open subbranches.", "OK");
      return;
    }
  }
  if (!resource) {
    SaveAs();
    ShareVersionControlState();
  } else {
    const std::string path = resource->GetPath();
    VersionControl* plugIn = GetVersionControl();
    int state = GetVersionControlStatus(path.c_str());
    versionControlState = state;
    switch (AskHowToClose(state)) {
      case kSave:
        if (state == VC_NOT_OPENED && plugIn) plugIn->OpenForEdit(VersionControlPath(path.c_str()));
        // The file must be writable; a save that fails keeps the branch open.
        if (!CheckOutForSave(path.c_str(), 2) || !Save()) return;
        // The commit happens only when the file is under version control.
        if (plugIn && state != VC_NONE) {
          plugIn->Commit(VersionControlPath(path.c_str()));
          versionControlState = VC_NOT_OPENED;
        }
        ShareVersionControlState();
        break;
      case kRevert:
        if (plugIn && (state == VC_OPENED_HERE || state == VC_OPENED_HERE_TOO)) {
          plugIn->Revert(VersionControlPath(path.c_str()));
          versionControlState = VC_NOT_OPENED;
        }
        branchFlags |= BRANCH_CLOSED;
        SetFlag(NODE_LOCKED, true);
        // Reloading the file discards this instance's edits.
        Reload();
        ShareVersionControlState();
        break;
      default:
        return;
    }
  }
  MarkClosed();
  SendUndoLabel("Close");
}

void Branch::CheckFileChanged() {
  // Only a loaded, closed instance with a file follows outside changes; an open one keeps its
  // edits.
  if (!HasBranchFlag(BRANCH_LOADED) || !HasBranchFlag(BRANCH_CLOSED) || !resource) return;
  uint64_t time = resource->GetFileTime();
  if (time == fileTime) return;
  Reload();
  fileTime = time;
  LogErrorAt("resource", int(GetId()), "Branch '%s' reloaded", resource->GetPath());
}

void Branch::RefreshVersionControl() {
  if (!GetVersionControl()) return;
  if (resource) {
    // During play the state is VC_NONE.
    versionControlState = GamePlaying ? VC_NONE : GetVersionControlStatus(resource->GetPath());
    // An open branch whose file is not checked out here is closed.
    if (!HasBranchFlag(BRANCH_CLOSED) &&
        (versionControlState == VC_NOT_OPENED || versionControlState == VC_OPENED_ELSEWHERE)) {
      MarkClosed();
      IdPath path;
      path.FromId(GetId(), 0);
      char text[IdPath::kTextCapacity];
      path.ToText(text, sizeof text);
      LogPrintf("Branch '%s' (id %s) was closed to comply with version control", resource->GetPath(), text);
    }
    SendEvent("propertychange", this, true);
  } else if (versionControlState != VC_NONE) {
    versionControlState = VC_NONE;
    SendEvent("propertychange", this, true);
  }
  // Pushes values set on this instance into the inner nodes.
  ApplyBindings(BINDING_TO_INNER);
}

void Branch::ShareVersionControlState() {
  if (!resource || !ClassRecord) return;
  for (Branch* other : std::vector<Branch*>(resource->GetUsers())) {
    if (other == this || other->versionControlState == versionControlState) continue;
    other->versionControlState = versionControlState;
    SendEvent("propertychange", other, true);
  }
}

bool Branch::IsCommandEnabled(const char* command) const {
  if (!command) return false;
  // A closed branch disables Center and Save. A protected one enables everything else, and
  // otherwise only Unload is disabled.
  if (HasBranchFlag(BRANCH_CLOSED) && (std::strcmp(command, "Center") == 0 || std::strcmp(command, "Save") == 0))
    return false;
  if (HasBranchFlag(BRANCH_PROTECTED)) return true;
  return std::strcmp(command, "Unload") != 0;
}

/*
 * Implements the Branch node, which keeps an IdRegistry id system for its inner nodes and holds a
 * shared BranchResource whose file supplies those nodes. SetBranchFile and SetBranchFlags are the
 * property setters that drive everything else. They take an id system, swap the resource, unload
 * and reload the contents, and keep the file's editing record and the GlobalId in step.
 * LoadContents pushes its file on a file-scope stack while the scene loader runs, and refuses a
 * nested load of any file already on that stack. RecordOutsideReferences and
 * RestoreOutsideReferences bracket an unload and load, so outside references into the branch
 * survive a reload.
 */
#include "scene/Branch.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "platform/Dialogs.h"
#include "scene/BranchResource.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/VersionControl.h"

// Stays null until RegisterBranchClass runs; until then CastToBranch returns null for every
// entity.
ClassType* Branch::ClassRecord = nullptr;

namespace {

// The branch files being loaded by LoadContents calls further up the stack:
// the files of the branches enclosing a nested load.
std::vector<const BranchResource*> g_filesBeingLoaded;

// Factory handed to the ClassType in RegisterBranchClass.
Entity* CreateBranch() { return new Branch; }

}  // namespace

Branch* CastToBranch(Entity* entity) {
  // Null for a null entity or an unregistered class; otherwise whatever CastToClass yields for the
  // Branch class record.
  return entity && Branch::ClassRecord ? static_cast<Branch*>(entity->CastToClass(Branch::ClassRecord)) : nullptr;
}

Branch::Branch() = default;

Branch::~Branch() {
  // Children die while their id system still belongs to this branch, so that
  // their ids leave it before another branch can take the number.
  DeleteAllChildren();
  // Zero means no id system was taken, so nothing is released then.
  if (idSystem > 0) IdRegistry::ReleaseIdSystem(idSystem);
  idSystem = 0;
  ClearBindings();
  // Leaves the resource's user list, drops the reference held and clears the bindings and custom
  // values.
  TakeResource(nullptr);
  pendingReferences.clear();
}

ClassType* Branch::GetClass() const { return ClassRecord; }

ClassType* Branch::GetCustomClass() const { return resource ? resource->GetCustomClass() : nullptr; }

int Branch::GetIdSystem() const {
  // With BRANCH_NOIDSYSTEM the branch reports the id system its own id lives in, while its stored
  // number stays in idSystem.
  if (branchFlags & BRANCH_NOIDSYSTEM) return IdSystemOf(GetId());
  return idSystem;
}

const char* Branch::FillImplicitName(FixedString& buffer) {
  // The implicit name is the file's short name, or empty without a file.
  buffer.Assign(resource ? resource->GetShortName() : "");
  return buffer.text;
}

int Branch::GetPropertyEditMode(Property* property) {
  if (property && ClassRecord) {
    // Both names match only for properties declared by Branch itself; every other property goes to
    // ContainerBox.
    if (std::strcmp(property->GetName(), "idsystem") == 0 && property->GetOwner() == ClassRecord) return 0;
    if (std::strcmp(property->GetName(), "branchflags") == 0 && property->GetOwner() == ClassRecord) return 28;
  }
  return ContainerBox::GetPropertyEditMode(property);
}

int Branch::GetTreeIcon() {
  // Both "opened here" states share one icon, and every state not listed gets the default one.
  switch (versionControlState) {
    case VC_NONE: return 8;
    case VC_OPENED_ELSEWHERE: return 11;
    case VC_OPENED_HERE:
    case VC_OPENED_HERE_TOO: return 9;
    default: return 10;
  }
}

// --- id system -----------------------------------------------------------------

void Branch::SetIdSystem(int number) {
  // The pass-over happens once: the flag is cleared, so a later call during the same load is
  // handled normally.
  if (idSystemFromLoad && ScenePhase == SCENEPHASE_LOADING) {
    // The loader's first pass gave the branch its id system, and the inner
    // nodes already live in it.
    idSystemFromLoad = false;
    return;
  }
  idSystemFromLoad = false;
  if (number == idSystem) return;
  // Out-of-range numbers become 0, which below means "take a fresh one".
  if (number < 0 || number >= kIdSystemCount) {
    LogPrintf("Branch %s: id system %d is out of range; a fresh one is taken", GetDisplayName().c_str(), number);
    number = 0;
  }
  // The old number is released before the new one is chosen; if allocation returns 0 or less,
  // idSystem stays 0.
  if (idSystem > 0) IdRegistry::ReleaseIdSystem(idSystem);
  idSystem = 0;
  // An owned number is never shared: asking for 5 while another branch owns 5 gives this branch a
  // fresh number.
  if (number == 0 || IdRegistry::HasOwner(number)) {
    int fresh = IdRegistry::AllocateIdSystem(this);
    idSystem = fresh > 0 ? fresh : 0;
  } else {
    IdRegistry::SetOwner(number, this);
    idSystem = number;
  }
  UpdateGlobalId();
}

void Branch::TakeIdSystem() {
  // No-op when a system is already held; a failed allocation leaves 0.
  if (idSystem > 0) return;
  int fresh = IdRegistry::AllocateIdSystem(this);
  idSystem = fresh > 0 ? fresh : 0;
  UpdateGlobalId();
}

void Branch::TakeIdSystemForLoad() {
  TakeIdSystem();
  // Set only when a system was really obtained, so a failed allocation does not make SetIdSystem
  // pass over the file's "idsystem" line.
  idSystemFromLoad = idSystem > 0;
}

void Branch::UpdateGlobalId() {
  // Nothing for no id system or a number the registry does not know.
  if (idSystem <= 0 || !IdRegistry::GetIdSystem(idSystem)) return;
  // A default GlobalId is written for non-global branches or ones without a file. A global branch
  // gets the file's id, which is created on the file first when zero.
  GlobalId id;
  if ((branchFlags & BRANCH_GLOBAL) && resource) {
    if (resource->GetGlobalId().IsZero()) resource->SetGlobalId(GlobalId::Create());
    id = resource->GetGlobalId();
  }
  IdRegistry::SetGlobalId(idSystem, id);
}

Branch* Branch::GetOwningBranch(ObjectId id) {
  const IdSystem* system = IdRegistry::GetIdSystem(IdSystemOf(id));
  // The owning branch sits in slot 0 of the id system; null when the slot is empty or holds no
  // Entity that casts to Branch.
  IdObject* owner = system && !system->slots.empty() ? system->slots[0] : nullptr;
  return CastToBranch(dynamic_cast<Entity*>(owner));
}

// --- resource --------------------------------------------------------------------

void Branch::TakeResource(BranchResource* newResource) {
  // The same resource keeps its bindings and custom values untouched.
  if (resource == newResource) return;
  if (resource) {
    resource->RemoveUser(this);
    // Drops the reference this branch held; the new resource arrives with the caller's reference,
    // so none is added here.
    resource->Release();
  }
  resource = newResource;
  if (resource) resource->AddUser(this);
  // The values belonged to the other file's properties.
  ClearBindings();
  customValues.clear();
  valueSet.clear();
  customTexts.clear();
  valueLayout.clear();
  // Without a custom class the values stay empty.
  if (ClassType* custom = GetCustomClass()) FollowValueLayout(custom->GetOwnProperties());
}

void Branch::ForgetResource(BranchResource* dying) {
  // Does not call RemoveUser or Release: the resource's destructor is looping over its users
  // vector when it calls this.
  if (resource != dying) return;
  resource = nullptr;
  ClearBindings();
}

void Branch::FitCustomValues() {
  ClassType* custom = GetCustomClass();
  size_t words = 0;
  if (custom)
    for (Property* property : custom->GetOwnProperties())
      words = std::max(words, size_t(property->GetValueOffset() + property->GetValueSize() / int(sizeof(Word))));
  // Values only grow here, never shrink; valueSet is kept at least as long as the values.
  if (customValues.size() < words) customValues.resize(words, 0);
  if (valueSet.size() < customValues.size()) valueSet.resize(customValues.size(), false);
}

void Branch::OnClassTypeChanged(Word* block) {
  // block[1] carries the id of the resource that sent the event, so only a change to this branch's
  // own file rebuilds.
  if (resource && block && ObjectId(block[1]) == resource->GetId()) RebuildBindings();
}

const char* Branch::GetBranchFile() const { return resource ? resource->GetPath() : ""; }

void Branch::SetBranchFile(const char* fileName) {
  // The lookup returns a reference; when the file is unchanged, that extra reference is released
  // at once.
  BranchResource* found = FindOrCreateBranchResource(fileName, nullptr);
  if (found && found == resource) {
    found->Release();
    return;
  }
  const char* name = found ? found->GetPath() : "";
  // Version-control status is not queried while the game plays.
  if (!GamePlaying) versionControlState = found ? GetVersionControlStatus(name) : VC_NONE;

  // During a load or undo restore that includes branches, only the resource and bindings change:
  // no id system, unload, reload or edit-open handling.
  if ((ScenePhase == SCENEPHASE_LOADING || ScenePhase == SCENEPHASE_UNDO_RESTORE) && IncludeBranchesOfLoad) {
    // The contents come from the scene file itself.
    TakeResource(found);
    RebuildBindings();
    if (found) fileTime = found->GetFileTime();
    return;
  }

  // Order matters: the old contents are unloaded under the old file, the file is swapped, then the
  // contents are reloaded from the new one.
  TakeIdSystem();
  bool wasLoaded = HasBranchFlag(BRANCH_LOADED);
  if (wasLoaded) UnloadContents();
  TakeResource(found);
  if (resource) {
    // Two global users would both write the file's GlobalId into their id systems, so a second
    // user loses the flag.
    if (resource->GetUsers().size() > 1 && HasBranchFlag(BRANCH_GLOBAL)) {
      branchFlags &= ~BRANCH_GLOBAL;
      LogPrintf("Branch '%s' already has an instance in the scene. The global-flag on this instance has therefore "
                "been cleared.",
                name);
    }
    // Only one instance may edit a file. When another edits it, this one is closed and locked;
    // otherwise an open instance tries to become the editor.
    Branch* editing = resource->GetEditingBranch();
    if (editing && editing != this) {
      if (!HasBranchFlag(BRANCH_CLOSED)) {
        branchFlags |= BRANCH_CLOSED;
        SetFlag(NODE_LOCKED, true);
      }
      LogPrintf("Branch '%s' is already opened by another branch instance. The closed-flag on this instance has "
                "therefore been set.",
                name);
    } else if (!HasBranchFlag(BRANCH_CLOSED)) {
      resource->TryOpenForEdit(this);
    }
  }
  UpdateGlobalId();
  if (wasLoaded) LoadContents(BINDING_FROM_INNER);
  SendEvent("propertychange", this, true);
  // The custom values are taken from the inner nodes that were just loaded.
  ApplyBindings(BINDING_FROM_INNER);
}

void Branch::SetBranchFlags(uint32 value) {
  TakeIdSystem();
  // Bits above the mask are ignored here and kept as they were by the merge below.
  value &= BRANCH_FLAGS_MASK;
  uint32 old = branchFlags & BRANCH_FLAGS_MASK;
  if (value == old) return;
  // For example, old LOADED|CLOSED (3) and new LOADED (1) give changed CLOSED (2), so only the
  // closed branch below runs, opening for edit.
  uint32 changed = value ^ old;

  if ((changed & BRANCH_GLOBAL) && !(value & BRANCH_GLOBAL)) {
    // References are collected only to learn whether any exist. Answer 1 keeps the global flag
    // set, and the list is emptied either way.
    RecordOutsideReferences();
    if (!pendingReferences.empty()) {
      int answer = platform::AskUser("Warning",
                                     "At least one node in this branch is referenced from outside.\nClearing the "
                                     "global flag will make these references volatile.",
                                     "Clear#Don't clear");
      if (answer == 1) value |= BRANCH_GLOBAL;
    }
    pendingReferences.clear();
  }
  branchFlags = (branchFlags & ~BRANCH_FLAGS_MASK) | value;
  UpdateGlobalId();

  // Toggling NOIDSYSTEM changes which id system GetIdSystem hands the loader, so the contents are
  // reloaded around recorded outside references.
  if (changed & BRANCH_NOIDSYSTEM) {
    RecordOutsideReferences();
    UnloadContents();
    LoadContents(1);
    RestoreOutsideReferences();
  }
  if (changed & BRANCH_LOADED) {
    if (value & BRANCH_LOADED)
      LoadContents(1);
    else
      UnloadContents();
  }
  if (changed & BRANCH_CLOSED) {
    if (value & BRANCH_CLOSED) {
      if (resource) resource->CloseForEdit(this);
    } else if (resource && !resource->TryOpenForEdit(this)) {
      // Another instance edits the file: this one stays closed.
      branchFlags |= BRANCH_CLOSED;
      LogPrintf("Branch '%s' is already opened by another branch instance. The closed-flag on this instance has "
                "therefore been set.",
                resource->GetPath());
    }
  }
  // NODE_LOCKED follows the final closed flag, including a close forced just above.
  SetFlag(NODE_LOCKED, HasBranchFlag(BRANCH_CLOSED));
}

// --- contents ------------------------------------------------------------------

bool Branch::IsContainedInLoadOf(const BranchResource* file) const {
  // Linear search of the stack of files that enclosing LoadContents calls are loading.
  return std::find(g_filesBeingLoaded.begin(), g_filesBeingLoaded.end(), file) != g_filesBeingLoaded.end();
}

bool Branch::LoadContents(int bindingMode) {
  // Existing children count as loaded contents: nothing is read, and false is returned.
  if (GetFirstChild()) {
    branchFlags |= BRANCH_LOADED;
    return false;
  }
  if (resource) {
    if (IsContainedInLoadOf(resource)) {
      // The file contains itself, directly or through others.
      LogPrintf("Branch '%s' contains itself; the inner instance stays empty", resource->GetPath());
      branchFlags |= BRANCH_LOADED;
      return false;
    }
    TakeIdSystem();
    // Pushed before the loader runs and popped after, so Branch nodes loaded inside see this file
    // on the stack.
    g_filesBeingLoaded.push_back(resource);
    std::vector<Node*> created;
    // Holding a reference: a nested load may drop the last other holder.
    BranchResource* file = resource;
    file->AddRef();
    loadingContents = true;
    Node* first = LoadSceneFile(file->GetPath(), GetIdSystem(), SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS, this,
                                &created, nullptr);
    loadingContents = false;
    g_filesBeingLoaded.pop_back();
    // Bindings and scripts run only when something was loaded and a nested load did not swap this
    // branch's resource.
    if (first && resource == file) {
      RebuildBindings();
      ApplyBindings(bindingMode);
      // The next sibling is read before a child's scripts run.
      if (SceneLoadNesting == -1) {
        for (Node* child = GetFirstChild(); child;) {
          Node* next = child->GetNextSibling();
          CallScriptFunctionInSubtree(child, "loaded", nullptr, false);
          if (GamePlaying) CallScriptFunctionInSubtree(child, "start", nullptr, false);
          child = next;
        }
      }
    }
    // The file time is recorded only while the resource is still the one that was loaded.
    if (resource == file) {
      fileTime = file->GetFileTime();
      file->StoreFileTime();
    }
    file->Release();
  }
  // Set even without a file, and true is returned.
  branchFlags |= BRANCH_LOADED;
  return true;
}

int Branch::UnloadContents() {
  int count = 0;
  // Children are destroyed from the first one onward and counted.
  while (Node* child = GetFirstChild()) {
    child->Destroy();
    ++count;
  }
  branchFlags &= ~BRANCH_LOADED;
  // With NOIDSYSTEM the inner ids live in another branch's system, so that system is not reset.
  if (idSystem > 0 && !(branchFlags & BRANCH_NOIDSYSTEM)) {
    IdRegistry::ResetIdSystem(idSystem, this);
    // The reset forgets the GlobalId; outside references name the branch by it.
    UpdateGlobalId();
  }
  // The inner nodes the bindings named are gone, so the bindings are rebuilt.
  RebuildBindings();
  return count;
}

void Branch::Reload() {
  // Recording must come before the unload, while the inner nodes still exist to be matched;
  // restoring comes after the load.
  RecordOutsideReferences();
  UnloadContents();
  LoadContents(1);
  RestoreOutsideReferences();
}

void Branch::RecordOutsideReferences() {
  pendingReferences.clear();
  // Inner nodes are marked visited so the outer pass below skips them; the branch itself is
  // skipped by its own test.
  Node::BeginVisit();
  std::unordered_set<ObjectId> inner;
  for (Node* node = GetFirstChild(); node; node = node->GetNextInSubtree(this, true)) {
    node->SetVisited();
    if (node->GetId()) inner.insert(node->GetId());
  }
  // No inner ids means nothing is recorded.
  if (inner.empty() || !Node::ClassRecord) return;
  // One pass over the nodes outside the branch: every reference property
  // (the tree links aside) whose value names an inner node.
  for (int i = 0, count = Node::ClassRecord->GetNumInstances(); i < count; ++i) {
    auto* owner = static_cast<Node*>(Node::ClassRecord->GetInstance(i));
    if (!owner || owner == this || owner->IsVisited() || owner->GetId() == 0) continue;
    ClassType* type = owner->GetClass();
    for (int p = 0, properties = type->GetNumProperties(); p < properties; ++p) {
      Property* property = type->GetProperty(p);
      // Skips non-reference properties and those declared by Node itself.
      if (!property->IsEntityReference() || property->GetOwner() == Node::ClassRecord) continue;
      Word raw[MaxRawValueWords] = {};
      property->ReadValue(owner, raw);
      ObjectId id = ObjectId(raw[0]);
      // The suffix (pin) bits are masked off for matching, but the full id is stored, so the pin
      // is written back on restore.
      if (!inner.count(id & ~kIdSuffixMask)) continue;
      PendingReference& record = pendingReferences.emplace_back(PendingReference{ObjectRef(this), property, id});
      record.owner.Set(owner->GetId());
    }
  }
}

void Branch::RestoreOutsideReferences() {
  size_t lost = 0;
  for (PendingReference& record : pendingReferences) {
    // An owner that died meanwhile is dropped, never written to.
    Node* owner = record.owner.GetId() ? FindNodeById(record.owner.GetId()) : nullptr;
    if (!owner) continue;
    // A target that did not come back is counted as lost, and the owner's property is left as the
    // reload left it.
    if (!FindObjectById(record.id)) {
      ++lost;
      continue;
    }
    Word raw[MaxRawValueWords] = {record.id};
    record.property->WriteValue(owner, raw);
  }
  pendingReferences.clear();
  // One warning covers all lost references.
  if (lost) platform::AskUser("Warning", "Some references were lost during branch reload.", "OK");
}

// --- registration --------------------------------------------------------------

void Branch::ScriptLoad() {
  // Mode 1 is BINDING_TO_INNER: the branch's values go into the freshly loaded nodes.
  LoadContents(1);
  SendUndoLabel("Load");
}

void Branch::ScriptUnload() {
  UnloadContents();
  SendUndoLabel("Unload");
}

void Branch::SendUndoLabel(const char* label) {
  EventArgs args;
  // The event arguments are the branch id followed by the label text.
  args.Push(Word(GetId())).PushValue(label);
  SendEvent("addundolabel", &args, false);
}

void RegisterBranchClass() {
  // A second call is a no-op.
  if (Branch::ClassRecord) return;
  // The parent class is registered first, since SetParent needs its class record.
  RegisterContainerBoxClass();
  auto* type = new ClassType("Branch", &CreateBranch, &Branch::ClassRecord);
  Branch::ClassRecord = type;
  type->SetParent(ContainerBox::ClassRecord);
  type->SetCategory("SceneTree");
  type->SetFlags(type->GetFlags() | CLASS_NO_SAVE_CHILDREN);

  // The property shows the stored number, not GetIdSystem's borrowed one under NOIDSYSTEM.
  type->AddProperty("idsystem", new IntProperty, Getter<&Branch::GetIdSystemField>, Setter<&Branch::SetIdSystem>);
  type->AddProperty("branchflags:loaded,closed,global,protected,noidsystem", new BitfieldProperty,
                    Getter<&Branch::GetBranchFlags>, Setter<&Branch::SetBranchFlags>);
  type->AddProperty("branch:branch", new ResourceProperty, Getter<&Branch::GetBranchFile>,
                    Setter<&Branch::SetBranchFile>);

  static const NamedConstant kConstants[] = {
      {"BRANCH_LOADED", BRANCH_LOADED},
      {"BRANCH_CLOSED", BRANCH_CLOSED},
      {"BRANCH_GLOBAL", BRANCH_GLOBAL},
      {"BRANCH_PROTECTED", BRANCH_PROTECTED},
  };
  type->AddConstants(kConstants);

  const uint32 command = FUNCTION_EDITOR_COMMAND | FUNCTION_TAKES_BLOCK;
  // "loaded()" and "refresh_vc_bindings()" both refresh version control.
  type->AddMethod("loaded()", Native<&Branch::RefreshVersionControl>, FUNCTION_HANDLER);
  type->AddMethod("refresh_vc_bindings()", Native<&Branch::RefreshVersionControl>, FUNCTION_HANDLER);
  type->AddMethod("reload_resources", Native<&Branch::CheckFileChanged>, FUNCTION_HANDLER);
  type->AddMethod("savebranch()", Native<&Branch::ScriptSave>, FUNCTION_HANDLER);
  type->AddMethod("classtypehaschanged()", Native<&Branch::OnClassTypeChanged>, FUNCTION_HANDLER);
  type->AddMethod("Open()", Native<&Branch::ScriptOpen>, command);
  type->AddMethod("Close()", Native<&Branch::ScriptClose>, command);
  type->AddMethod("Save()", Native<&Branch::ScriptSave>, command);
  type->AddMethod("SaveAs()", Native<&Branch::ScriptSaveAs>, command);
  type->AddMethod("Reload()", Native<&Branch::ScriptReload>, command);
  type->AddMethod("Load()", Native<&Branch::ScriptLoad>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("Unload()", Native<&Branch::ScriptUnload>, FUNCTION_METHOD_AND_COMMAND);
  type->AddMethod("IsLoaded():bool", Native<&Branch::ScriptIsLoaded>, command);

  // These subscriptions deliver the five events named by the handlers above.
  for (const char* event : {"loaded", "refresh_vc_bindings", "reload_resources", "savebranch", "classtypehaschanged"})
    SubscribeClassToEvent(event, type);
  RegisterBranchPopupMenuEntries();
}

#pragma once
// Branch: a ContainerBox whose children live in a branch file (".branch",
// BranchResource.h) that any number of Branch nodes share: a reusable
// sub-scene. Each Branch owns an id system, so the inner nodes have the same
// object numbers in every instance and references among them hold in every
// copy. A branch is closed (loaded from its file, locked, reloaded when the
// file changes) or open (editable in place and saved back). A global branch
// gives its id system the file's GlobalId, so that outside nodes can refer to
// inner ones across saves.
//
// Per-instance values of the file's custom properties are kept in the branch
// (custom values, one 64-bit word per value word, at each property's value
// offset); the scene writer writes them in the branch's block and the loader
// reads them back through the generic property hooks. A string value's word
// points at text the branch owns.
//
// Loads nest: a Branch loads its file while its scene loads. A branch whose
// file an enclosing branch is already loading stays empty (logged): a file that
// contains itself would otherwise load without end.
//
// Version control goes through the seams of VersionControl.h and SaveCheck.h;
// questions through the platform's dialog interface. Main thread only.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ObjectRef.h"
#include "scene/ContainerBox.h"

class BranchResource;

enum : uint32 {
  BRANCH_LOADED = 1,
  BRANCH_CLOSED = 2,
  BRANCH_GLOBAL = 4,
  BRANCH_PROTECTED = 8,
  BRANCH_NOIDSYSTEM = 16,  // no script constant: the branch uses its parent's id system
  BRANCH_FLAGS_MASK = 0xFFFF,
};

class Branch : public ContainerBox {
 public:
  static ClassType* ClassRecord;

  Branch();
  // Releases the id system, the editing record and the resource.
  ~Branch() override;

  ClassType* GetClass() const override;
  ClassType* GetCustomClass() const override;
  int GetIdSystem() const override;
  const char* FillImplicitName(FixedString& buffer) override;
  // Custom properties read and write the custom values.
  void GetPropertyValue(Property* property, void* value) override;
  void SetPropertyValue(Property* property, const void* value) override;
  int GetPropertyEditMode(Property* property) override;
  int GetTreeIcon() override;

  // --- id system ---
  int GetIdSystemField() const { return idSystem; }
  // Takes the wanted id system, or a fresh one when it has an owner.
  void SetIdSystem(int number);
  // Takes a fresh id system when the branch has none.
  void TakeIdSystem();
  // Called by the scene loader's first pass for a file with branch contents:
  // the inner blocks that follow name their ids through this branch, so it
  // needs its id system before its "idsystem" line is applied (that line is
  // then passed over).
  void TakeIdSystemForLoad();
  // The id system's GlobalId: the file's with BRANCH_GLOBAL, else none.
  void UpdateGlobalId();

  // --- contents ---
  bool LoadContents(int bindingMode);
  int UnloadContents();
  void Reload();
  // Outside nodes' references into the branch, kept across a reload.
  void RecordOutsideReferences();
  void RestoreOutsideReferences();
  int GetPendingReferenceCount() const { return int(pendingReferences.size()); }

  // --- file and flags ---
  const char* GetBranchFile() const;
  void SetBranchFile(const char* fileName);
  uint32 GetBranchFlags() const { return branchFlags & BRANCH_FLAGS_MASK; }
  void SetBranchFlags(uint32 value);
  bool HasBranchFlag(uint32 mask) const { return (branchFlags & mask) != 0; }
  BranchResource* GetResource() const { return resource; }
  uint64_t GetFileTime() const { return fileTime; }
  int GetVersionControlState() const { return versionControlState; }
  void SetVersionControlState(int state) { versionControlState = state; }

  // --- editing ---
  bool Save();
  bool SaveAs();
  void Open();
  void Close();
  void CheckFileChanged();
  void RefreshVersionControl();
  void ShareVersionControlState();
  bool IsCommandEnabled(const char* command) const;

  // The custom values (per-instance values of the file's custom properties).
  const std::vector<Word>& GetCustomValues() const { return customValues; }

  // The Branch owning the id system of id (its number-0 object), or null.
  static Branch* GetOwningBranch(ObjectId id);

  // Called by a dying resource on its users.
  void ForgetResource(BranchResource* dying);

  // Script methods.
  void ScriptOpen() { Open(); }
  void ScriptClose() { Close(); }
  void ScriptSave() { Save(); }
  void ScriptSaveAs() { SaveAs(); }
  void ScriptReload() { Reload(); }
  void ScriptLoad();
  void ScriptUnload();
  bool ScriptIsLoaded() { return HasBranchFlag(BRANCH_LOADED); }
  void OnClassTypeChanged(Word* block);

 private:
  struct PendingReference {
    ObjectRef owner;  // tracked: emptied when the owner dies during the reload
    Property* property;
    ObjectId id;
  };

  // Holds the resource with the caller's reference and joins its users;
  // null drops the one held.
  void TakeResource(BranchResource* newResource);
  // The custom values sized to the custom class.
  void FitCustomValues();
  void SendUndoLabel(const char* label);
  // Closed and locked without questions; the editing record released.
  void MarkClosed();
  bool IsContainedInLoadOf(const BranchResource* file) const;

  std::vector<Word> customValues;
  // Texts of string custom values, by value offset.
  std::unordered_map<int, std::string> customTexts;
  int idSystem = 0;
  uint32 branchFlags = 0;
  BranchResource* resource = nullptr;
  uint64_t fileTime = 0;
  int versionControlState = 0;
  // The id system was taken by the loader's first pass; the file's
  // "idsystem" line is passed over.
  bool idSystemFromLoad = false;
  std::vector<PendingReference> pendingReferences;
};

// The branch, or null for any other entity.
Branch* CastToBranch(Entity* entity);

// Registers class Branch (after ContainerBox): its properties, script
// methods, the BRANCH_ constants and its event subscriptions.
void RegisterBranchClass();

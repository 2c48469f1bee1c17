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
// points at text the branch owns, kept apart from the bindings so that no
// rebuild frees it.
//
// Bindings (Branch_bindings.cpp) tie the custom properties to the inner nodes:
// an override "<property>_id<number>" mirrors one property of one inner node
// (written through to it, so each instance's inner node carries the
// instance's value); a relay "relay_<n>" passes signals arriving at the
// branch's input pin n on to an inner node's pin; an override of an inner
// "signal" reference (a witness) is an output pin of the branch, numbered
// after the relays. Relays and outputs answer SendSignal's relay hook, so its
// depth limit stops a relay or output that leads back into the branch.
// Bindings are rebuilt from the custom class whenever it changes
// ("classtypehaschanged") and when the contents are loaded or unloaded.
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
class Property;

// How ApplyBindings moves the override values.
enum BindingMode : int {
  BINDING_NONE = 0,
  BINDING_TO_INNER = 1,    // the branch's custom values go into the inner nodes
  BINDING_FROM_INNER = 2,  // the inner nodes' values become the custom values
};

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
  // Custom properties read and write the custom values; a write goes on to
  // the inner node the property binds.
  void GetPropertyValue(Property* property, void* value) override;
  void SetPropertyValue(Property* property, const void* value) override;
  int GetPropertyEditMode(Property* property) override;
  int GetTreeIcon() override;
  // A reference value follows its target's new id (pin bits kept).
  void OnReferenceChanged(IdObject* target, ObjectId newId) override;
  // Bindings waiting for their inner nodes are rebuilt as nodes arrive.
  void OnSubtreeChanged(Node* node, bool attached) override;

  // --- signal pins: inputs are the relays, outputs the witness overrides ---
  int GetNumInputs() override;
  int GetNumOutputs() override;
  // "<target's input name><target's number>", "null" for a gone target.
  const char* GetInputName(int pin) override;
  const char* GetOutputName(int pin) override;
  void SetOutputTarget(int pin, const ObjectRef& target) override;
  ObjectRef GetOutputTarget(int pin) override;
  // Relay pin: the inner target with its pin; output pin: the output's value.
  ObjectId GetSignalRelay(int pin) override;

  // --- overrides and relays ---
  // Recreates the binding records, relays and outputs from the custom class.
  void RebuildBindings();
  void ApplyBindings(int mode);
  // Makes (on) or drops the override of an inner node's property in the
  // branch file, then every instance of the file takes the inner node's
  // current value. False (logged) for a node outside the branch, a tree link
  // ("parent", "prev") or a branch without file.
  bool ToggleOverride(Node* innerNode, Property* innerProperty, bool on);
  // Relays the next free input pin to the inner node's pin (every instance
  // of the file gains it). Nothing when already relayed or without a file.
  void AddRelay(Node* innerNode, int pin);
  void RemoveRelay(Node* innerNode, int pin);
  bool IsRelayed(Node* innerNode, int pin) const;
  bool IsOverridden(Node* innerNode, Property* innerProperty) const;
  // "parent" and "prev" of Node, never overridden: an instance overriding
  // them would pull inner nodes out of the branch.
  static bool IsTreeLink(const Property* property);
  // Drops empty relays at the end and rewrites each relay property's hint
  // from its current target.
  void RefreshRelayHints();
  int GetNumRelays() const { return int(relays.size()); }
  // Relay index's target with its pin; 0 beyond the list or when empty.
  ObjectId GetRelayTarget(int index) const;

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

  // Called by a dying resource on its users: its custom class goes with it.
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
  // One per custom property, in the custom class's order.
  struct Binding {
    explicit Binding(Branch* branch) : innerNode(branch), referenceValue(branch) {}
    Property* customProperty = nullptr;
    Property* innerProperty = nullptr;  // overrides whose node exists
    ObjectRef innerNode;                // the node the property names (tracked)
    ObjectRef referenceValue;           // a reference property's value (tracked)
    int relayIndex = -1;                // -1 for an override
  };
  struct Output {
    std::string name;
    Property* customProperty;
  };
  // Where a custom property's value sat when the values were last arranged.
  struct ValueSlot {
    std::string name;
    int offset;
    int words;
    int valueType;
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
  // Bindings, relays and outputs emptied.
  void ClearBindings();
  // Moves each value to its property's offset in the class as it is now.
  void FollowValueLayout(const std::vector<Property*>& properties);
  // The id a relay property's hint names in this branch's id system.
  ObjectId RelayHintTarget(const Property* property) const;
  // The property's value words, the values grown to fit them.
  Word* CustomValueWords(const Property* property);
  // The kept text of a string value at offset (made empty when missing), and
  // the value's word pointed at it.
  const char* KeepText(int offset, const char* text);
  bool IsValueSet(const Property* property) const;
  void MarkValueSet(const Property* property);
  // Writes a custom value through to the bound inner nodes and relays.
  void WriteBindingsOf(Property* property, const void* value);

  std::vector<Word> customValues;
  // Which values were written (set at a value's first word): an instance that
  // never had one takes the inner node's value instead of handing it zeros.
  std::vector<bool> valueSet;
  // Texts of string custom values, by value offset; node-based, so a text
  // stays where it is while others come and go.
  std::unordered_map<int, std::string> customTexts;
  std::vector<Binding> bindings;
  std::vector<ObjectRef> relays;  // tracked; target id with the pin in the suffix
  std::vector<Output> outputs;
  // Where each property's value sat when the values were last arranged
  // (taking the file, each rebuild).
  std::vector<ValueSlot> valueLayout;
  // Some override names a node that is not there yet; it is looked for again
  // as nodes are attached.
  bool bindingsPending = false;
  bool loadingContents = false;
  std::string pinNameText;  // the text GetInputName returns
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
// methods, the BRANCH_ constants, its event subscriptions and its two node
// popup-menu entries.
void RegisterBranchClass();
// The node popup-menu entries "Override property" (argument 0) and "Create
// signal proxy" (argument 1), enabled for nodes inside a branch.
void RegisterBranchPopupMenuEntries();

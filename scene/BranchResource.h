#pragma once
// BranchResource: the resource that stands for one branch file (".branch"),
// shared by reference count among every Branch node that names the file. It
// holds the file's GlobalId and its custom-property class (the per-instance
// properties each Branch may set: overrides of inner properties, signal
// relays), and writes the file. It does not hold the inner nodes: each Branch
// loads them itself with the scene loader.
//
// It has no class record of its own and is made only through
// FindOrCreateBranchResource. Loading reads the file's header alone (the
// "globalid" and "customdeclarations" lines). The custom class is owned by the
// resource and deleted with it; it records the Branch class as its owner, and
// every branch file's custom class keeps that owner while others are loaded.
//
// The user list holds the Branch nodes using the resource (they add and
// remove themselves); the editing branch is the one Branch that has the file
// open for editing. Main thread only.
#include <vector>

#include "core/GlobalId.h"
#include "resources/ResourceRef.h"

class Branch;
class ClassType;
class Node;
class Property;

class BranchResource : public ResourceRef {
 public:
  // Loads the header of the named file (options are not used).
  BranchResource(const char* name, const char* options);
  // Deletes the custom class.
  ~BranchResource() override;

  // Re-reads the header: global id and custom declarations. A file that cannot
  // be opened leaves a zero global id and the old custom class.
  void Load() override;
  // A new GlobalId first, then the re-keying.
  void Rename(const char* name, const char* options, bool save) override;
  uint32_t GetMemoryUsage() override { return 0; }

  // Writes the branch's descendants to the file (the branch node itself is
  // not written, nested branches without their contents), headed with the
  // global id (created at the first save), idSystem and the custom
  // declarations. Records the file time only when the file was written.
  bool Save(Node* branch, int idSystem);

  // False when another branch has the file open for editing; otherwise
  // records branch as the editing one.
  bool TryOpenForEdit(Branch* branch);
  // Forgets the editing branch when it is this one.
  void CloseForEdit(Branch* branch);
  Branch* GetEditingBranch() const { return editingBranch; }

  // The Branch nodes using the file.
  void AddUser(Branch* branch);
  void RemoveUser(Branch* branch);
  const std::vector<Branch*>& GetUsers() const { return users; }

  // Overrides of inner properties: on creates (when missing) the property
  // "<name>_id<number>" of the inner property's type and hint at the next
  // value offset and returns it; off removes it (and the class when it was
  // the last) and returns null. Either way "classtypehaschanged" is sent with
  // the resource.
  Property* SetOverride(Node* innerNode, Property* innerProperty, bool on);
  // The relay property name (an entity reference) for the inner node's pin:
  // hint "signal,default=<number>" plus "-<pin>" for a pin other than 0.
  Property* AddRelayProperty(const char* name, Node* innerNode, int pin);
  void RemoveCustomProperty(const char* name);

  const GlobalId& GetGlobalId() const { return globalId; }
  void SetGlobalId(const GlobalId& id) { globalId = id; }
  ClassType* GetCustomClass() const override { return customClass; }
  int GetLoadState() const { return loadState; }
  void SetLoadState(int value) { loadState = value; }

 private:
  // Creates the custom class when missing and links it to Branch.
  ClassType* EnsureCustomClass();
  void LinkToBranchClass();
  // The next free value offset: the sum of the value sizes, in words.
  int NextValueOffset() const;
  void DeleteCustomClass();
  void SendClassChanged();

  int loadState = 0;
  GlobalId globalId;
  ClassType* customClass = nullptr;
  std::vector<Branch*> users;
  Branch* editingBranch = nullptr;
};

// The shared resource of a branch file, with one reference for the caller;
// null for an empty name. A file that cannot be found gives a placeholder
// under the wanted name with a fresh GlobalId and load state 4.
BranchResource* FindOrCreateBranchResource(const char* name, const char* options);

#pragma once
// SceneLoader reads a scene text (SceneFileReader.h) into node trees: a scene
// file under no parent, a branch file under its Branch, a file's objects
// merged into existing children, the text of an in-memory clone.
//
// Loading is two passes over the text. Pass 1 finds or creates a node for
// every object block and decides its id: the written one when it is free (or
// forced), else a new number in the same id system; every written id is
// entered into IdRemapTable with the id its object received. Pass 2 applies
// the property lines; references are written as id paths and are mapped
// through IdRemapTable, so references among loaded objects follow renumbering.
// A reference that names nothing yet is kept in the unresolved list and
// retried after every load (a reference into a branch that loads later).
//
// Loads nest (a Branch loads its file while its scene loads). The remap table
// and the unresolved list belong to the outermost load: they are emptied when
// it starts and shared by every load inside it. Main thread only.
//
// The tree comes out as the file's "parent" and "prev" lines say, whatever the
// order of the blocks: a "prev" naming a node whose block comes later is
// applied after the last block, chains of them head first. The node a load
// returns is the first one its own lines (or their absence) put under the
// load's parent; a node put back there because a "prev" took it out of the
// tree is never it.
//
// A load without parent (a whole scene) keeps one root: the node its result
// names. Any other node of the file that ends without parent (a second root,
// a "parent" line naming no object of the file or one inside the node's own
// subtree, a "prev" naming a node without parent) would be held by nothing:
// it is destroyed with its subtree, and one line names its block and why. A
// block numbered 0 loads under a new number, logged: 0 is the null reference,
// so no line can name it. Under a parent every such node goes below it.
//
// Bad data never crashes a load: an unknown class becomes a plain Node (logged
// "Unknown classtype: %s"), unknown property lines are ignored, an object block
// that gets no node is skipped whole, and a token error ends the first pass
// with the objects found so far.
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/IdPath.h"
#include "core/ObjectRef.h"
#include "core/ReaderStream.h"
#include "core/Types.h"
#include "scene/IdRemapTable.h"

class Node;
class Property;
class SceneFileReader;

// (nesting depth, fraction done, text) while pass 2 runs.
using SceneLoadProgressCallback = void (*)(int depth, float fraction, const char* text);

// -1 when no load runs; the depth of the innermost running load otherwise.
extern int SceneLoadNesting;
// The "include_branches" flag of the header being loaded.
extern bool IncludeBranchesOfLoad;

// A reference that could not be set when its line was applied.
struct UnresolvedReference {
  ObjectRef node;      // tracked: follows the node's id, empty once it dies
  Property* property;  // a property of the node's class or custom class
  ObjectId id;         // the id looked for, 0 when only the path is known
  IdPath path;         // as written
  int idSystem;        // the id system the path was read in
};

// Written id (resolved in the loader's id system) -> the id its object received.
IdRemapTable& GetIdRemapTable();
std::list<UnresolvedReference>& GetUnresolvedReferences();
// Empties the remap table and the unresolved list (test fixtures).
void ResetSceneLoadState();
// For a setter that cannot act on a reference until the objects of the file
// have all their lines (a pair whose settings come later in the file): while
// a load runs, the node's reference is entered into the unresolved list with
// the id it should take, and the retry after the load sets it again through
// the setter. False (nothing kept) when no load runs.
bool DeferReferenceUntilLoadEnds(Node* node, Property* property, ObjectId id);

class SceneLoader {
 public:
  // idSystem -1 takes the file's "idsystem" line. parent (may be null) gets
  // the loaded nodes that have no parent in the file; created (may be null)
  // receives each of them in the order they were attached.
  SceneLoader(const char* fileName, int idSystem, uint32 flags, Node* parent, std::vector<Node*>* created,
              SceneLoadProgressCallback progress);

  // Runs both passes on the stream, then retries the unresolved references.
  // Returns the first node attached under the load's parent, or null.
  Node* Load(ReaderStream& stream);
  // Both passes; the number of object blocks found (0 when refused).
  int ReadScene(ReaderStream& stream);
  // Pass 2 for one block, applied to the node with nodeId (the id pass 1 gave
  // the block's node). False when that node is gone (the block is then
  // skipped).
  bool LoadObject(SceneFileReader& reader, ObjectId nodeId);
  void ApplyProperty(Node* node, Property* property, const char* text);
  // The id a path names, resolved in this loader's id system (resolve flags:
  // SCENE_KEEP_UNMAPPED_IDS, SCENE_ABSOLUTE_PATHS, SCENE_NO_REMAP). 0 when it
  // names nothing.
  ObjectId ResolveIdPath(const IdPath& path, uint32 resolveFlags) const;
  // Sets every unresolved reference whose target now exists; keeps the rest.
  void ResolveReferences();

  int GetFileVersion() const { return fileVersion_; }
  int GetObjectCount() const { return objectCount_; }
  int GetIdSystem() const { return idSystem_; }
  Node* GetFirstCreatedNode() const { return firstCreated_; }

 private:
  Node* ChooseNode(SceneFileReader& reader, const std::string& idText, const IdPath& path,
                   const std::string& className);
  Node* FindMergeTarget(SceneFileReader& reader, const std::string& idText, const IdPath& path,
                        const std::string& className);
  // A node of the named class; a class that cannot be made logs what stands
  // in for it, naming the block and its line.
  Node* CreateNode(const std::string& className, const std::string& idText);
  // The line (1 for the first) where the block being read in pass 1 starts.
  int BlockLine() const;
  void DetermineId(Node* node, ObjectId readId);
  // The id an object line was written with (SCENE_PLAIN_IDS: as a plain number).
  ObjectId ReadObjectId(const std::string& idText, const IdPath& path, uint32 resolveFlags) const;
  // The id the object of an object line received in this load.
  ObjectId LookUpObjectId(const std::string& idText, const IdPath& path) const;
  // A plain id through the remap table (unless SCENE_NO_REMAP).
  ObjectId MapLoadedId(ObjectId id) const;
  void AttachToLoadParent(Node* node);
  // A node that had its place and lost it to a "prev" naming a node without
  // parent: back under the load's parent (when there is one), listed as
  // created, but never the load's result.
  void PutBackUnderLoadParent(Node* node);
  // Notes for the log of a load without parent why node has none.
  void MarkTakenOutByPrev(Node* node);
  // Applies the "prev" lines that named nodes not placed yet, chains head
  // first, so that each node ends right after the one its line names.
  void ApplyDeferredPrevLinks();
  // A load without parent: the result becomes the top of the tree it ended
  // in, and every other node of the file left without parent is destroyed,
  // logged with its block and reason.
  void LeaveOutExtraRoots();
  void ReplaceCreatedNode(Node* oldNode, Node* newNode);
  void RecordUnresolved(Node* node, Property* property, ObjectId id, const IdPath& path);

  std::string fileName_;
  // The text being read, while ReadScene runs.
  ReaderStream* stream_ = nullptr;
  // Where the "obj" line of the block being read in pass 1 starts.
  int blockStart_ = 0;
  int idSystem_;
  uint32 flags_;
  int fileVersion_ = 0;
  int objectCount_ = 0;
  Node* parent_;
  Node* firstCreated_ = nullptr;
  std::vector<Node*>* created_;
  SceneLoadProgressCallback progress_;
  Property* parentProperty_;
  Property* prevProperty_;
  // Per object block of pass 1: the id of its node, 0 when it got none, and
  // the id text of its "obj" line.
  std::vector<ObjectId> blockNodeIds_;
  std::vector<std::string> blockIdTexts_;
  // Why a node of this load was left without parent, when its lines tell:
  // node id -> reason, for the log of LeaveOutExtraRoots.
  std::unordered_map<ObjectId, std::string> rootlessReasons_;
  // Nodes whose blocks pass 2 has not reached yet.
  std::unordered_set<ObjectId> unplaced_;
  // "prev" lines naming an unplaced node, in file order: (node, named node).
  std::vector<std::pair<ObjectId, ObjectId>> deferredPrevLinks_;
  // The block being applied had a "parent" line.
  bool parentLineApplied_ = false;
};

// Opens the file through the file system and loads it. Null when the file
// cannot be opened or nothing was loaded.
Node* LoadSceneFile(const char* fileName, int idSystem, uint32 flags, Node* parent, std::vector<Node*>* created,
                    SceneLoadProgressCallback progress);

// After a scene load: when references are still unresolved, shows the
// "Some references were not found" box and logs one line per reference on
// channel "system". Returns how many there are; the list is kept.
int ReportMissingReferences();

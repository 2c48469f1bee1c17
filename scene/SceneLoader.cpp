#include "scene/SceneLoader.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/NestedProfiler.h"
#include "core/Property.h"
#include "platform/Dialogs.h"
#include "scene/Branch.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"
#include "scene/NodeClassConversion.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"
#include "scene/ScenePhaseScope.h"
#include "scene/SceneVersionUpgrade.h"

int SceneLoadNesting = -1;
bool IncludeBranchesOfLoad = false;

namespace {

IdRemapTable g_remapTable;
std::list<UnresolvedReference> g_unresolved;

// Marked places of the nested profiler.
struct LoadProfile {
  enum Level0 { kCreatingNodes, kLoadProperties, kDone, kLevel0Count };
  enum Level1 {
    kParseIdAndClass,
    kCreateNode,
    kDetermineId,
    kSkipProps,
    kReadId,
    kLookUpNode,
    kApplyProps,
    kUpdateVersion,
    kInitSelf,
    kLevel1Count
  };
  int level0[kLevel0Count];
  int level1[kLevel1Count];
  NestedProfiler::ClassSections pass1Classes;
  NestedProfiler::ClassSections pass2Classes;

  LoadProfile() {
    NestedProfiler& profiler = GetNestedProfiler();
    const char* names0[] = {"Creating nodes", "Load properties", "Done"};
    const char* names1[] = {"Parse id and class", "Create node",    "Determine id",
                            "Skip props",         "Read id",        "Look up node",
                            "Apply props",        "Update version", "Init self"};
    for (int i = 0; i < kLevel0Count; ++i) level0[i] = profiler.AddSection(0, names0[i], 0);
    for (int i = 0; i < kLevel1Count; ++i) level1[i] = profiler.AddSection(1, names1[i], 0);
  }
  void Enter0(Level0 section) { GetNestedProfiler().Enter(0, level0[section]); }
  void Enter1(Level1 section) { GetNestedProfiler().Enter(1, level1[section]); }
};

LoadProfile& Profile() {
  static LoadProfile profile;
  return profile;
}

// Ids written as plain numbers may be negative (a suffix of 8 or more).
ObjectId PlainId(const char* text) { return ObjectId(std::strtoll(text, nullptr, 10)); }

// "0", "0.0" and the like: a reference that was written as null.
bool IsNullPath(const IdPath& path) { return path.numbers[0] == 0 && path.numbers[1] == 0; }

// An "obj" line numbered 0: the number every reference to nothing is written as.
bool NamesIdZero(const std::string& idText, const IdPath& path, uint32 flags) {
  if (flags & SCENE_PLAIN_IDS) return PlainId(idText.c_str()) == 0;
  return path.count == 1 && path.numbers[0] == 0 && path.globalId.IsZero();
}

// The Node properties "parent" and "prev", looked up once per load: class
// records are rebuilt when the global state is reset.
Property* FindNodeProperty(const char* name) {
  return Node::ClassRecord ? Node::ClassRecord->FindProperty(name) : nullptr;
}

// True when the property still belongs to the node's class chain or custom
// class (a custom class may have been rebuilt since it was recorded).
bool NodeHasProperty(Node* node, Property* property) {
  for (ClassType* type = node->GetClass(); type; type = type->GetParent())
    for (Property* own : type->GetOwnProperties())
      if (own == property) return true;
  if (ClassType* custom = node->GetCustomClass())
    for (Property* own : custom->GetOwnProperties())
      if (own == property) return true;
  return false;
}

Word ReadReference(Node* node, Property* property) {
  Word raw[MaxRawValueWords] = {};
  property->ReadValue(node, raw);
  return raw[0];
}

void WriteReference(Node* node, Property* property, ObjectId id) {
  Word raw[MaxRawValueWords] = {id};
  property->WriteValue(node, raw);
}

// The sentinel owner of the unresolved list's node references: it makes them
// tracked, so that they follow renumbered nodes and empty when a node dies.
IdObject& UnresolvedOwner() {
  static IdObject owner;
  return owner;
}

void AddUnresolved(Node* node, Property* property, ObjectId id, const IdPath& path, int idSystem) {
  UnresolvedReference& record =
      g_unresolved.emplace_back(UnresolvedReference{ObjectRef(&UnresolvedOwner()), property, id, path, idSystem});
  record.node.Set(node->GetId());
}

// A per-object class (a script's own class "Script_<name>") makes no objects
// itself: its instances are made, and listed, by an ancestor. A node written
// under such a class is made as its nearest ancestor with a factory; when the
// class is not registered (its script is not loaded yet), as the class its
// short name names (the name up to its first '_'). The node's own properties
// apply once its lines have given it its file. Any other class is returned
// as it is; an unknown name with no such short name gives null.
ClassType* PerObjectClassStandIn(const std::string& className, ClassType* type) {
  if (type) {
    if (!type->HasFlag(CLASS_SHARED_INSTANCES)) return type;
    while (type && !type->GetFactory()) type = type->GetParent();
    return type;
  }
  size_t cut = className.find('_');
  if (cut == std::string::npos || cut == 0) return nullptr;
  ClassType* shortClass = FindClass(className.substr(0, cut).c_str());
  return shortClass && shortClass->GetFactory() ? shortClass : nullptr;
}

}  // namespace

IdRemapTable& GetIdRemapTable() { return g_remapTable; }
std::list<UnresolvedReference>& GetUnresolvedReferences() { return g_unresolved; }

void ResetSceneLoadState() {
  g_remapTable.clear();
  g_unresolved.clear();
  SceneLoadNesting = -1;
  IncludeBranchesOfLoad = false;
}

SceneLoader::SceneLoader(const char* fileName, int idSystem, uint32 flags, Node* parent,
                         std::vector<Node*>* created, SceneLoadProgressCallback progress)
    : fileName_(fileName ? fileName : ""),
      idSystem_(idSystem),
      flags_(flags),
      parent_(parent),
      created_(created),
      progress_(progress),
      parentProperty_(FindNodeProperty("parent")),
      prevProperty_(FindNodeProperty("prev")) {}

Node* SceneLoader::Load(ReaderStream& stream) {
  if (++SceneLoadNesting == 0) {
    g_remapTable.clear();
    g_unresolved.clear();
  }
  firstCreated_ = nullptr;
  ReadScene(stream);
  --SceneLoadNesting;
  ResolveReferences();
  return firstCreated_;
}

int SceneLoader::ReadScene(ReaderStream& stream) {
  LoadProfile& profile = Profile();
  SceneFileReader reader;
  reader.Open(&stream, fileName_.c_str(), nullptr);
  stream_ = &stream;
  struct StreamScope {
    ReaderStream*& stream;
    ~StreamScope() { stream = nullptr; }
  } streamScope{stream_};
  SceneHeader header;
  header.includeBranches = (flags_ & SCENE_INCLUDE_BRANCHES) != 0;
  if (!reader.ReadHeader(header)) {
    LogPrintf("%s", reader.GetError().c_str());
    return 0;
  }

  fileVersion_ = header.version;
  if (fileVersion_ > SceneVersion) {
    platform::AskUser("Warning", "Scene is made with a newer version of this editor, errors may occur.", "OK");
  } else if (fileVersion_ < SceneOldestVersion) {
    platform::AskUser("Error",
                      "This is a very old scene file version which is no longer supported.\nPlease load with an "
                      "older editor (before Aug.2008) and re-save if the load succeeds.",
                      "OK");
    return 0;
  }
  if (idSystem_ < 0) idSystem_ = header.idSystem;
  // A branch's load inside this one sets the flag for its own file; this
  // load's flag is back once it returns.
  struct IncludeBranchesScope {
    bool previous = IncludeBranchesOfLoad;
    ~IncludeBranchesScope() { IncludeBranchesOfLoad = previous; }
  } includeBranchesScope;
  IncludeBranchesOfLoad = header.includeBranches;

  ScenePhaseScope phase(SCENEPHASE_LOADING);
  // Pass 1: a node and an id for every object block.
  profile.Enter0(LoadProfile::kCreatingNodes);
  if (flags_ & SCENE_MERGE) Node::BeginVisit();
  objectCount_ = 0;
  blockNodeIds_.clear();
  blockIdTexts_.clear();
  std::string idText, className;
  while (reader.NextObject()) {
    profile.Enter1(LoadProfile::kParseIdAndClass);
    blockStart_ = stream.Tell();
    if (!reader.ReadObjectHeader(idText, &className)) {
      LogPrintf("%s", reader.GetError().c_str());
      break;
    }
    IdPath path;
    path.Parse(idText.c_str());
    className = RenameClassForVersion(className.c_str(), fileVersion_);

    profile.Enter1(LoadProfile::kCreateNode);
    Node* node = ChooseNode(reader, idText, path, className);
    ++objectCount_;
    ObjectId nodeId = 0;
    if (node) {
      profile.pass1Classes.Enter(GetNestedProfiler(), 2, node->GetClass()->GetClassIndex(),
                                 node->GetClass()->GetName());
      profile.Enter1(LoadProfile::kDetermineId);
      DetermineId(node, ReadObjectId(idText, path, SCENE_KEEP_UNMAPPED_IDS));
      nodeId = node->GetId();
      // With branch contents in the file, the inner blocks that follow name
      // their ids through their branch: it takes its id system now.
      if (header.includeBranches && nodeId != 0)
        if (Branch* branch = CastToBranch(node)) branch->TakeIdSystemForLoad();
      // A node that got no id could never be found again.
      if (nodeId == 0) node->Destroy();
      if (nodeId != 0 && NamesIdZero(idText, path, flags_))
        LogPrintf("SceneLoader: block obj%s in %s: 0 is the null reference, so no \"parent\" or \"prev\" line "
                  "can name this object; it loads under a new number",
                  idText.c_str(), fileName_.c_str());
    }
    blockNodeIds_.push_back(nodeId);
    blockIdTexts_.push_back(idText);
    profile.Enter1(LoadProfile::kSkipProps);
  }

  // Pass 2: the property lines. Each block goes to the node pass 1 gave it,
  // also when the file names an id twice or names id 0.
  profile.Enter0(LoadProfile::kLoadProperties);
  reader.Rewind();
  unplaced_.clear();
  unplaced_.insert(blockNodeIds_.begin(), blockNodeIds_.end());
  deferredPrevLinks_.clear();
  rootlessReasons_.clear();
  std::string progressText = "loading " + fileName_;
  for (int i = 0; i < objectCount_ && reader.NextObject(); ++i) {
    if (progress_) progress_(SceneLoadNesting, float(i) / float(objectCount_), progressText.c_str());
    LoadObject(reader, blockNodeIds_[size_t(i)]);
  }
  ApplyDeferredPrevLinks();
  if (!parent_) LeaveOutExtraRoots();
  rootlessReasons_.clear();
  profile.Enter0(LoadProfile::kDone);
  return objectCount_;
}

Node* SceneLoader::ChooseNode(SceneFileReader& reader, const std::string& idText, const IdPath& path,
                              const std::string& className) {
  Node* node = nullptr;
  if (flags_ & SCENE_REUSE_OBJECTS) {
    Node* existing = FindNodeById(LookUpObjectId(idText, path));
    if (existing && strcasecmp(existing->GetClass()->GetName(), className.c_str()) == 0) {
      node = existing;
    } else if (existing && !(parent_ && parent_->IsInSubtree(existing))) {
      // Never the node the load hangs its objects on, nor one of its ancestors.
      existing->Destroy();
    }
  }
  if (!node && (flags_ & SCENE_MERGE)) node = FindMergeTarget(reader, idText, path, className);
  if (!node) node = CreateNode(className, idText);
  if (node && (flags_ & SCENE_MERGE)) node->SetVisited();
  return node;
}

Node* SceneLoader::FindMergeTarget(SceneFileReader& reader, const std::string& idText, const IdPath& path,
                                   const std::string& className) {
  // The object's own lines tell its name and parent; pass 2 reads them again.
  std::string name, value, matchName, parentText;
  bool hasParent = false;
  while (reader.ReadProperty(name, value)) {
    if (name == "name") {
      matchName = value;
    } else if (name == "parent") {
      parentText = value;
      hasParent = true;
    }
  }
  // The parent to search is the file's parent object when that is an object
  // of this load (kept or renumbered), else the load's parent.
  Node* searchParent = parent_;
  if (hasParent) {
    IdPath parentPath;
    parentPath.Parse(parentText.c_str());
    uint32 resolveFlags = flags_ & ~uint32(SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS);
    ObjectId parentId = (flags_ & SCENE_PLAIN_IDS) ? MapLoadedId(PlainId(parentText.c_str()))
                                                  : ResolveIdPath(parentPath, resolveFlags);
    if (Node* loaded = parentId ? FindNodeById(parentId) : nullptr) searchParent = loaded;
  }
  if (!searchParent) return nullptr;

  ObjectId writtenId = LookUpObjectId(idText, path);
  ClassType* readClass = FindClass(className.c_str());
  Node* candidate = nullptr;
  for (Node* child = searchParent->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child->IsVisited() || matchName != child->GetName()) continue;
    if (className == child->GetClass()->GetName()) {
      candidate = child;
      if (child->GetId() == writtenId) break;
    } else if (!candidate && readClass && child->GetClass()->IsA(readClass)) {
      candidate = child;
    }
  }
  return candidate;
}

Node* SceneLoader::CreateNode(const std::string& className, const std::string& idText) {
  ClassType* named = FindClass(className.c_str());
  ClassType* type = named;
  if (type && (flags_ & SCENE_NEAREST_CLASS)) {
    while (type && !(type->HasFlag(CLASS_SCRIPT_VISIBLE) && type->GetFactory())) type = type->GetParent();
    // A per-object class is always made as its ancestor; anything else that
    // changes class here loses what only its own class holds.
    if (type && type != named && !named->HasFlag(CLASS_SHARED_INSTANCES))
      LogPrintf("SceneLoader: block obj%s (line %d of %s): class \"%s\" cannot be created; it loads as its nearest "
                "creatable base \"%s\"",
                idText.c_str(), BlockLine(), fileName_.c_str(), className.c_str(), type->GetName());
  }
  if (!type || !type->GetFactory()) type = PerObjectClassStandIn(className, type);
  Entity* object = type ? type->CreateInstance() : nullptr;
  Node* node = object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
  if (node) return node;
  if (object) object->Destroy();  // a class outside the scene tree

  LogPrintf("Unknown classtype: %s", className.c_str());
  LogPrintf("SceneLoader: block obj%s (line %d of %s): class \"%s\" %s; a plain Node stands in and keeps only "
            "the Node properties",
            idText.c_str(), BlockLine(), fileName_.c_str(), className.c_str(),
            named ? "cannot be created (an abstract base or not a scene node)" : "is not registered");
  Entity* standIn = Node::ClassRecord ? Node::ClassRecord->CreateInstance() : nullptr;
  if (standIn) return static_cast<Node*>(standIn);
  LogPrintf("SceneLoader: no Node class to stand in for '%s' in %s; the object is skipped", className.c_str(),
            fileName_.c_str());
  return nullptr;
}

ObjectId SceneLoader::ReadObjectId(const std::string& idText, const IdPath& path, uint32 resolveFlags) const {
  if (flags_ & SCENE_PLAIN_IDS) return PlainId(idText.c_str());
  return ResolveIdPath(path, resolveFlags);
}

ObjectId SceneLoader::LookUpObjectId(const std::string& idText, const IdPath& path) const {
  if (flags_ & SCENE_PLAIN_IDS) return MapLoadedId(PlainId(idText.c_str()));
  return ResolveIdPath(path, flags_);
}

ObjectId SceneLoader::MapLoadedId(ObjectId id) const {
  if (flags_ & SCENE_NO_REMAP) return id;
  return g_remapTable.Lookup(id & ~kIdSuffixMask, id);
}

void SceneLoader::DetermineId(Node* node, ObjectId readId) {
  readId &= ~kIdSuffixMask;
  ObjectId current = node->GetId();
  // An id whose number is 0 names an id system's owner slot; no object takes it.
  bool usable = IdNumber(readId) != 0;
  if (current != 0 && (current == readId || (flags_ & SCENE_MERGE))) {
    // kept
  } else if (usable && (flags_ & SCENE_FORCE_IDS)) {
    // Forcing takes the id from whatever holds it, so that the registry and
    // pass 2 find this node under it.
    node->TakeOverId(readId);
  } else if (usable && IdRegistry::IsIdFree(readId, IdRegistry::kOnlyIntoFree)) {
    node->SetId(readId);
  } else {
    int system = usable ? IdSystemOf(readId) : (idSystem_ > 0 ? idSystem_ : 0);
    int number = IdRegistry::GetNextFreeNumber(system);
    if (number == 0)
      LogPrintf("SceneLoader: id system %d is full; an object of %s keeps no id", system, fileName_.c_str());
    else
      node->SetId(MakeObjectId(system, uint32(number)));
  }
  if (readId != 0) g_remapTable.Set(readId, node->GetId());
}

ObjectId SceneLoader::ResolveIdPath(const IdPath& path, uint32 resolveFlags) const {
  if (path.count <= 0) return 0;
  if (!path.FitsObjectIds()) {
    LogPrintf("Id path in scene file %s holds a number too large for an id", fileName_.c_str());
    return 0;
  }
  int system = idSystem_ > 0 ? idSystem_ : 0;
  if (!path.globalId.IsZero()) {
    // A branch that is not loaded yet: the reference waits for it.
    system = IdRegistry::FindIdSystemByGlobalId(path.globalId);
    if (system < 0) return 0;
  }
  int i = 0;
  if (path.numbers[0] == 0) {
    if (path.count < 2) return 0;
    if (idSystem_ > 0 && !(resolveFlags & SCENE_ABSOLUTE_PATHS)) return 0;
    system = 0;
    i = 1;
  }
  for (; i < path.count; ++i) {
    ObjectId id = (ObjectId(system) << 16) + path.numbers[i];
    if (!(resolveFlags & SCENE_NO_REMAP)) {
      ObjectId mapped;
      if (g_remapTable.Find(id, mapped))
        id = mapped;
      else if (!(resolveFlags & SCENE_KEEP_UNMAPPED_IDS))
        return 0;
    }
    if (i + 1 == path.count) return id;
    IdObject* owner = FindObjectById(id);
    if (!owner) return 0;
    system = owner->GetIdSystem();
    if (system < 0) return 0;
  }
  return 0;
}

bool SceneLoader::LoadObject(SceneFileReader& reader, ObjectId nodeId) {
  LoadProfile& profile = Profile();
  profile.Enter1(LoadProfile::kReadId);
  std::string idText;
  if (!reader.ReadObjectHeader(idText, nullptr)) return false;
  profile.Enter1(LoadProfile::kLookUpNode);
  // Gone when a nested load destroyed it meanwhile.
  Node* node = nodeId ? FindNodeById(nodeId) : nullptr;
  if (!node) {
    reader.NextObject();
    return false;
  }
  unplaced_.erase(nodeId);
  profile.pass2Classes.Enter(GetNestedProfiler(), 2, node->GetClass()->GetClassIndex(), node->GetClass()->GetName());

  profile.Enter1(LoadProfile::kApplyProps);
  // A setter may destroy the node (a nested load replacing objects); the
  // reference tells.
  ObjectRef alive(&UnresolvedOwner());
  alive.Set(node->GetId());
  parentLineApplied_ = false;
  std::string name, value;
  while (reader.ReadProperty(name, value)) {
    if (alive.GetId() == 0) continue;
    Property* property = node->FindProperty(name.c_str());
    if (!property) property = node->FindCustomProperty(name.c_str());
    if (!property) continue;
    ApplyProperty(node, property, value.c_str());
  }
  // A malformed line may have ended the block early: move on to the next one.
  reader.NextObject();
  if (alive.GetId() == 0) return true;

  // A node without "parent" line goes below the load's parent.
  if (!node->GetParent()) {
    if (parentLineApplied_)
      PutBackUnderLoadParent(node);
    else
      AttachToLoadParent(node);
  }
  if (fileVersion_ < SceneVersion) {
    profile.Enter1(LoadProfile::kUpdateVersion);
    UpgradeNodeVersion(fileVersion_, node);
  }
  profile.Enter1(LoadProfile::kInitSelf);
  CallScriptFunction(node, "init_self", nullptr);
  if (alive.GetId() == 0) return true;

  if (flags_ & SCENE_BRANCHES_AS_CONTAINERS) {
    Branch* branch = CastToBranch(node);
    if (branch && ContainerBox::ClassRecord && !branch->GetCustomClass()) {
      Node* converted = ConvertNodeClass(node, ContainerBox::ClassRecord, false);
      ReplaceCreatedNode(node, converted);
    }
  }
  return true;
}

void SceneLoader::ApplyProperty(Node* node, Property* property, const char* text) {
  if ((property->GetStateFlags() & PROPERTY_SCRIPT_STATE) && !(flags_ & SCENE_FLAGGED_PROPERTIES)) return;
  if (!property->IsEntityReference()) {
    property->SetFromText(node, text);
    return;
  }

  IdPath path;
  path.Parse(text);
  ObjectId id;
  if (flags_ & SCENE_PLAIN_IDS) {
    id = PlainId(text);
  } else if (property->GetOwner() == Node::ClassRecord) {
    // The tree links only follow objects of this load.
    id = ResolveIdPath(path, flags_ & ~uint32(SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS));
  } else {
    id = ResolveIdPath(path, flags_);
    if (id == 0 && !IsNullPath(path)) RecordUnresolved(node, property, 0, path);
  }
  if (id != 0) {
    if (!(flags_ & SCENE_PLAIN_IDS)) id |= path.suffix << 28;
    if (!FindObjectById(id)) {
      RecordUnresolved(node, property, id, path);
      id = 0;
    }
  }
  if (property == prevProperty_ && id != 0) {
    // Its own block places the named node later; the link waits for it.
    Node* target = FindNodeById(id);
    if (target && unplaced_.count(target->GetId())) {
      deferredPrevLinks_.emplace_back(node->GetId(), target->GetId());
      return;
    }
  }
  if (property == parentProperty_) {
    parentLineApplied_ = true;
    Node* target = FindNodeById(id);
    // A parent inside the node's own subtree would close a loop.
    if (!target || target->IsInSubtree(node)) {
      if (target)
        rootlessReasons_[node->GetId()] = "its parent lies inside its own subtree";
      else if (!IsNullPath(path))
        rootlessReasons_[node->GetId()] = std::string("its parent ") + text + " names no object of the file";
      AttachToLoadParent(node);
      return;
    }
  }
  WriteReference(node, property, id);
  if (property == prevProperty_ && id != 0 && !node->GetParent()) MarkTakenOutByPrev(node);
}

void SceneLoader::MarkTakenOutByPrev(Node* node) {
  rootlessReasons_[node->GetId()] = "its \"prev\" names an object without parent";
}

int SceneLoader::BlockLine() const {
  if (!stream_) return 0;
  // Only counted for a log line, so the text is read again from its start.
  int position = stream_->Tell();
  stream_->Seek(0);
  int line = 1;
  char chunk[4096];
  for (int left = blockStart_; left > 0;) {
    int got = stream_->Read(chunk, std::min(left, int(sizeof chunk)));
    if (got <= 0) break;
    line += int(std::count(chunk, chunk + got, '\n'));
    left -= got;
  }
  stream_->Seek(position);
  return line;
}

void SceneLoader::AttachToLoadParent(Node* node) {
  if (parent_)
    node->SetParent(parent_);
  else
    node->Detach();
  if (!firstCreated_) firstCreated_ = node;
  if (created_) created_->push_back(node);
}

void SceneLoader::PutBackUnderLoadParent(Node* node) {
  if (!parent_) return;
  node->SetParent(parent_);
  if (created_) created_->push_back(node);
}

void SceneLoader::ApplyDeferredPrevLinks() {
  // A link whose named node has a deferred link of its own waits for that one:
  // moving a node takes only that node along, so a chain is linked from its
  // head down, and every node ends right after the one its line names.
  std::unordered_map<ObjectId, size_t> linkOfNode;
  for (size_t i = 0; i < deferredPrevLinks_.size(); ++i) linkOfNode.emplace(deferredPrevLinks_[i].first, i);
  std::vector<char> state(deferredPrevLinks_.size(), 0);  // 0 waiting, 1 on the chain, 2 applied
  std::vector<size_t> chain;
  for (size_t start = 0; start < deferredPrevLinks_.size(); ++start) {
    for (size_t i = start; state[i] == 0;) {
      state[i] = 1;
      chain.push_back(i);
      auto named = linkOfNode.find(deferredPrevLinks_[i].second);
      if (named == linkOfNode.end()) break;
      i = named->second;
    }
    for (; !chain.empty(); chain.pop_back()) {
      size_t i = chain.back();
      state[i] = 2;
      Node* node = FindNodeById(deferredPrevLinks_[i].first);
      Node* prev = FindNodeById(deferredPrevLinks_[i].second);
      if (!node || !prev) continue;  // gone meanwhile (a nested load)
      node->SetPrevSibling(prev);
      if (node->GetParent()) continue;
      MarkTakenOutByPrev(node);
      PutBackUnderLoadParent(node);
    }
  }
  deferredPrevLinks_.clear();
}

void SceneLoader::LeaveOutExtraRoots() {
  std::unordered_set<ObjectId> ofThisLoad(blockNodeIds_.begin(), blockNodeIds_.end());
  ofThisLoad.erase(0);
  // A "prev" line applied after the result was placed may have moved it
  // below another node of the file: the top of that tree is the root.
  if (firstCreated_)
    while (Node* above = firstCreated_->GetParent()) {
      if (!ofThisLoad.count(above->GetId())) break;
      firstCreated_ = above;
    }
  std::string rootText;
  for (size_t i = 0; i < blockNodeIds_.size() && firstCreated_; ++i)
    if (blockNodeIds_[i] == firstCreated_->GetId())
      rootText = "obj" + blockIdTexts_[i] + " (\"" + firstCreated_->GetName() + "\")";

  for (size_t i = 0; i < blockNodeIds_.size(); ++i) {
    Node* node = blockNodeIds_[i] ? FindNodeById(blockNodeIds_[i]) : nullptr;
    if (!node || node == firstCreated_ || node->GetParent()) continue;
    auto reason = rootlessReasons_.find(node->GetId());
    std::string why = reason != rootlessReasons_.end() ? reason->second
                      : rootText.empty()               ? std::string("it has no parent")
                                                       : "it has no parent, and the scene's root is block " + rootText;
    LogPrintf("SceneLoader: block obj%s (\"%s\") in %s is left out%s: %s", blockIdTexts_[i].c_str(), node->GetName(),
              fileName_.c_str(), node->GetFirstChild() ? " with its subtree" : "", why.c_str());
    if (created_) {
      std::unordered_set<Node*> dying;
      for (Node* walk = node; walk; walk = walk->GetNextInSubtree(node, true)) dying.insert(walk);
      std::erase_if(*created_, [&dying](Node* entry) { return dying.count(entry) != 0; });
    }
    node->Destroy();
  }
}

void SceneLoader::ReplaceCreatedNode(Node* oldNode, Node* newNode) {
  if (firstCreated_ == oldNode) firstCreated_ = newNode;
  if (created_)
    for (Node*& entry : *created_)
      if (entry == oldNode) entry = newNode;
}

void SceneLoader::RecordUnresolved(Node* node, Property* property, ObjectId id, const IdPath& path) {
  AddUnresolved(node, property, id, path, idSystem_ > 0 ? idSystem_ : 0);
}

bool DeferReferenceUntilLoadEnds(Node* node, Property* property, ObjectId id) {
  if (SceneLoadNesting < 0 || !node || !property || id == 0) return false;
  AddUnresolved(node, property, id, IdPath(), 0);
  return true;
}

void SceneLoader::ResolveReferences() {
  // A setter may load a scene, whose own retry walks the list meanwhile: the
  // records being retried are taken out, and the ones kept go back in front
  // of any recorded meanwhile.
  std::list<UnresolvedReference> pending;
  pending.splice(pending.end(), g_unresolved);
  for (auto it = pending.begin(); it != pending.end();) {
    UnresolvedReference& record = *it;
    Node* node = record.node.GetId() ? FindNodeById(record.node.GetId()) : nullptr;
    if (!node || !NodeHasProperty(node, record.property)) {
      it = pending.erase(it);  // nothing left to set
      continue;
    }
    ObjectId current = ReadReference(node, record.property);
    if (current != 0 && FindObjectById(current)) {
      it = pending.erase(it);
      continue;
    }
    ObjectId id = record.id;
    if (id == 0) {
      // The path is resolved in the id system it was read in.
      SceneLoader pathLoader(fileName_.c_str(), record.idSystem, 0, nullptr, nullptr, nullptr);
      id = pathLoader.ResolveIdPath(record.path, 0);
    }
    if (id != 0 && FindObjectById(id)) {
      WriteReference(node, record.property, id | (record.path.suffix << 28));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  g_unresolved.splice(g_unresolved.begin(), pending);
}

Node* LoadSceneFile(const char* fileName, int idSystem, uint32 flags, Node* parent, std::vector<Node*>* created,
                    SceneLoadProgressCallback progress) {
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<ReaderStream> file(fileSystem ? fileSystem->OpenRead(fileName, 0) : nullptr);
  if (!file) {
    LogPrintf("LoadSceneFile: cannot open '%s'", fileName ? fileName : "");
    return nullptr;
  }
  // Both passes run over the text in memory. It is read straight into the
  // heap: loads nest (a Branch loads its file while its scene loads), and a
  // read buffer on the stack would be kept by every level.
  constexpr int kChunk = 65536;
  std::string text;
  for (;;) {
    size_t had = text.size();
    text.resize(had + kChunk);
    int got = file->Read(text.data() + had, kChunk);
    text.resize(had + size_t(got > 0 ? got : 0));
    if (got <= 0) break;
  }
  file.reset();
  MemoryReader reader(text.data(), int(text.size()));
  SceneLoader loader(fileName, idSystem, flags, parent, created, progress);
  return loader.Load(reader);
}

namespace {

// The id as id-path text, then which branch it lies in: the branch whose id
// system holds it, " (branch: name)", or " (branch: none)".
void AppendIdBranchInfo(std::string& out, ObjectId id) {
  char text[IdPath::kTextCapacity];
  IdPath path;
  path.FromId(id, 0);
  path.ToText(text, sizeof text);
  out += text;
  if (Branch* branch = Branch::GetOwningBranch(id))
    out += std::string(" (branch: ") + branch->GetName() + ")";
  else
    out += " (branch: none)";
}

}  // namespace

int ReportMissingReferences() {
  if (g_unresolved.empty()) return 0;
  platform::AskUser("Warning",
                    "Some references were not found. This usually happens when a branch is used in different "
                    "scenes.\nIf you save the scene without rectifying this, the references may be lost.\nCheck "
                    "the log panel for details.",
                    "OK");
  for (const UnresolvedReference& record : g_unresolved) {
    char text[IdPath::kTextCapacity];
    std::string missing;
    if (record.id != 0) {
      IdPath path;
      path.FromId(record.id, 0);
      path.ToText(text, sizeof text);
      missing = text;
    } else {
      for (int i = 0; i < record.path.count && record.path.numbers[i] != 0; ++i) {
        if (i) missing += '.';
        missing += std::to_string(record.path.numbers[i]);
      }
    }
    ObjectId nodeId = record.node.GetId();
    std::string referrer;
    AppendIdBranchInfo(referrer, nodeId);
    LogErrorAt("system", int(nodeId), "Id %s not found, referenced by %s", missing.c_str(), referrer.c_str());
  }
  return int(g_unresolved.size());
}

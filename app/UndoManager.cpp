#include "app/UndoManager.h"

#include <cstdlib>
#include <unordered_set>

#include "app/editorwindow/EditorWindow.h"
#include "core/Assertion.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/Property.h"
#include "core/ScalarProperty.h"
#include "core/StringWriter.h"
#include "core/VectorProperty.h"
#include "scene/Node.h"
#include "scene/NodeClassConversion.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileReader.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"
#include "scene/ScenePhaseScope.h"

namespace {

UndoManager* g_undoManager = nullptr;

// The root itself, branch contents, ids as plain decimal numbers.
constexpr uint32 kSnapshotFlags = SCENE_WRITE_ROOT | SCENE_INCLUDE_BRANCHES | SCENE_PLAIN_IDS;

// What a shared object costs beyond itself: its use and weak counts.
constexpr size_t kSharedCountBytes = 2 * sizeof(long);

// Room beyond the last snapshot's size that a new capture starts with.
constexpr size_t kCaptureSlackBytes = 4096;


// NODE_EXPANDED and NODE_SELECTED belong to the editor's view, not to a step.
constexpr int32 kKeptFlagBits = 0x10 | 0x40;

// Set by the reader's error callback during the first pass, which reads no
// property lines: any error there is damage.
bool g_snapshotDamaged = false;
void NoteSnapshotError(const char* text) {
  g_snapshotDamaged = true;
  LogPrintf("Undo: %s", text);
}

// The ids of every object block of a snapshot, or false when it is damaged.
bool ReadBlockIds(const std::string& text, std::vector<std::pair<ObjectId, std::string>>& blocks) {
  StringReader stream(text.c_str());
  SceneFileReader reader;
  g_snapshotDamaged = false;
  reader.Open(&stream, "", &NoteSnapshotError);
  SceneHeader header;
  if (!reader.ReadHeader(header)) return false;
  std::string idText, className;
  while (!g_snapshotDamaged && reader.NextObject()) {
    if (!reader.ReadObjectHeader(idText, &className)) return false;
    IdPath path;
    path.Parse(idText.c_str());
    blocks.emplace_back(path.count > 0 ? ObjectId(path.numbers[0]) : ObjectId(0), className);
  }
  return !g_snapshotDamaged;
}

// Pass 1 for one block: the live object made to match the block's class.
void MatchObject(ObjectId id, const std::string& className) {
  if (id == 0 || className.empty()) return;
  ClassType* type = FindClass(className.c_str());
  IdObject* found = FindObjectById(id);
  Entity* object = dynamic_cast<Entity*>(found);
  if (object) {
    ClassType* own = object->GetClass();
    if (own && className == own->GetName()) return;
    if (!type) {
      object->Destroy();
    } else if (type->HasFlag(CLASS_SCRIPT_VISIBLE)) {
      if (Node* node = dynamic_cast<Node*>(object)) ConvertNodeClass(node, type, false);
    }
    return;
  }
  if (!type || found) return;
  if (Entity* created = type->CreateInstance()) created->TakeOverId(id);
}

// The current value of a property as the snapshot writes it.
std::string CurrentText(Entity* object, Property* property) {
  std::string text;
  if (property->IsEntityReference()) {
    Word raw[MaxRawValueWords] = {};
    property->ReadValue(object, raw);
    return std::to_string(int32(raw[0]));
  }
  property->GetAsText(object, text);
  return text;
}

// The writer leaves out values at their default, so a property the block
// does not name was at its default when the snapshot was taken: it goes back
// there (else undoing a first change from a default would do nothing).
void ResetUnnamedProperties(Entity* object, const std::unordered_set<std::string>& named) {
  int count = object->GetNumProperties();
  for (int i = 0; i < count; ++i) {
    Property* property = object->GetProperty(i);
    if (property->GetStateFlags() & PROPERTY_SCRIPT_STATE) continue;
    if (!property->HasDefault() || property->IsAtDefault(object)) continue;
    if (named.count(std::string(property->GetNameView()))) continue;
    Word raw[MaxRawValueWords] = {};
    if (auto* scalar = dynamic_cast<ScalarProperty*>(property)) {
      raw[0] = scalar->GetDefaultWord();
    } else if (auto* vector = dynamic_cast<VectorProperty*>(property)) {
      for (int k = 0; k < vector->GetElementCount(); ++k) raw[k] = vector->GetDefaultWords()[k];
    } else {
      continue;
    }
    if (property->GetNameView() == "flags") {
      Word now[MaxRawValueWords] = {};
      property->ReadValue(object, now);
      raw[0] = (raw[0] & ~Word(kKeptFlagBits)) | (now[0] & Word(kKeptFlagBits));
    }
    property->WriteValue(object, raw);
  }
}

// Pass 2 for one block's property lines.
void ApplyBlock(SceneFileReader& reader, Entity* object) {
  std::string name, value;
  std::unordered_set<std::string> named;
  while (reader.ReadProperty(name, value)) {
    named.insert(name);
    if (name == "class") continue;
    // A setter may have destroyed the object (a class change further up).
    Property* property = object->FindProperty(name.c_str());
    if (!property) property = object->FindCustomProperty(name.c_str());
    if (!property) continue;
    std::string current = CurrentText(object, property);
    if (current == value) continue;
    if (name == "flags") {
      int32 wanted = int32(std::strtol(value.c_str(), nullptr, 0));
      int32 now = int32(std::strtol(current.c_str(), nullptr, 0));
      value = std::to_string((wanted & ~kKeptFlagBits) | (now & kKeptFlagBits));
      if (value == current) continue;
    }
    if (property->IsEntityReference()) {
      Word raw[MaxRawValueWords] = {};
      raw[0] = Word(uint32(int32(std::strtol(value.c_str(), nullptr, 10))));
      property->WriteValue(object, raw);
    } else {
      property->SetFromText(object, value.c_str());
    }
  }
  ResetUnnamedProperties(object, named);
}

// The ids the snapshot writer would write for the live tree: with branch
// contents included that is every node below the root, and the root.
void CollectLiveIds(Node* root, std::vector<ObjectId>& ids) {
  for (Node* node = root; node; node = node->GetNextInSubtree(root, true)) ids.push_back(node->GetId() & ~kIdSuffixMask);
}

}  // namespace

std::string CaptureSceneText(Node* root, size_t expectedSize) {
  StringWriter stream;
  stream.Reserve(expectedSize);
  SceneFileWriter writer;
  writer.Open(&stream, "", 0);
  if (root) WriteSubTree(writer, root, 0, kSnapshotFlags);
  return stream.TakeText();
}

std::shared_ptr<const std::string> UndoManager::CaptureNow() const {
  // A little over the last size: an edit rarely grows the scene by more.
  size_t expected = current_ ? current_->size() + current_->size() / 16 + kCaptureSlackBytes : 0;
  return std::make_shared<const std::string>(CaptureSceneText(SceneRoot, expected));
}

void UndoManager::Capture() { current_ = CaptureNow(); }

void UndoManager::CaptureSharing(const std::shared_ptr<const std::string>& known) {
  Capture();
  if (known && *known == *current_) current_ = known;
}

const std::string& UndoManager::GetCurrent() const {
  static const std::string empty;
  return current_ ? *current_ : empty;
}

bool UndoManager::Restore(const std::string& text) {
  std::vector<std::pair<ObjectId, std::string>> blocks;
  bool whole = ReadBlockIds(text, blocks);
  // What the live tree holds now, so that nodes the snapshot lacks can go.
  std::vector<ObjectId> liveIds;
  if (whole) CollectLiveIds(SceneRoot, liveIds);

  restoring_ = true;
  ScenePhaseScope phase(SCENEPHASE_UNDO_RESTORE);
  bool includeBranches = IncludeBranchesOfLoad;
  IncludeBranchesOfLoad = true;

  for (auto& [id, className] : blocks) MatchObject(id, className);

  StringReader stream(text.c_str());
  SceneFileReader reader;
  reader.Open(&stream, "", nullptr);
  SceneHeader header;
  if (reader.ReadHeader(header)) {
    std::string idText;
    for (size_t i = 0; i < blocks.size() && reader.NextObject(); ++i) {
      if (!reader.ReadObjectHeader(idText, nullptr)) break;
      ObjectId id = blocks[i].first;
      Entity* object = id ? dynamic_cast<Entity*>(FindObjectById(id)) : nullptr;
      if (object) ApplyBlock(reader, object);
    }
  }

  if (whole) {
    std::unordered_set<ObjectId> named;
    for (auto& block : blocks) named.insert(block.first & ~kIdSuffixMask);
    for (ObjectId id : liveIds) {
      if (named.count(id)) continue;
      // A parent deleted before may have taken it along.
      if (Node* node = dynamic_cast<Node*>(FindObjectById(id))) node->Destroy();
    }
  }
  // A dialog the snapshot brought back docks where its properties say, as a
  // loaded one does; docked ones stay as they are.
  DockEditorDialogs();

  IncludeBranchesOfLoad = includeBranches;
  restoring_ = false;
  return whole;
}

void UndoManager::Undo() {
  if (position_ < 1) return;
  --position_;
  std::shared_ptr<const std::string> text = GetText(*steps_[size_t(position_)].before);
  if (text) {
    Restore(*text);
    CaptureSharing(text);
  }
  modified_ = position_ != savedPosition_;
  UpdateMenu();
}

void UndoManager::Redo() {
  if (position_ >= int(steps_.size())) return;
  std::shared_ptr<const std::string> text = GetText(*steps_[size_t(position_)].after);
  if (text) {
    Restore(*text);
    CaptureSharing(text);
    ++position_;
  }
  modified_ = position_ != savedPosition_;
  UpdateMenu();
}

std::string UndoManager::GetUndoLabel() const {
  return position_ < 1 ? std::string() : steps_[size_t(position_ - 1)].label;
}

std::string UndoManager::GetRedoLabel() const {
  return position_ >= int(steps_.size()) ? std::string() : steps_[size_t(position_)].label;
}

void UndoManager::UpdateMenu() {
  if (changeListener_) changeListener_(*this);
}

void UndoManager::AddStep(Node* node, const char* label) {
  if (restoring_) return;
  if (!current_) Capture();
  std::shared_ptr<const std::string> after = CaptureNow();
  if (*after == *current_) return;
  if (savedPosition_ > position_) savedPosition_ = -1;  // in the redo tail that goes now
  CutRedoTail();
  // The live text is the new step's before; the chain ends on it unless the
  // scene changed since (a restore that did not come out exact).
  if (chain_.empty() || chain_.back()->whole != current_) PushSnapshot(current_);
  ObjectId nodeId = node ? node->GetId() : 0;
  std::string text = label ? label : "";
  UndoStep* last = steps_.empty() ? nullptr : &steps_.back();
  if (last && last->after == chain_.back() && last->label == text && last->node == nodeId &&
      frame_ - last->frame <= 1) {
    // The step now ends elsewhere: the state it ended on is gone.
    if (savedPosition_ == int(steps_.size())) savedPosition_ = -1;
    PopNewestSnapshot();
    PushSnapshot(after);
    last->after = chain_.back();
    last->frame = frame_;
  } else {
    std::shared_ptr<UndoSnapshot> before = chain_.back();
    PushSnapshot(after);
    steps_.push_back(UndoStep{text, before, chain_.back(), nodeId, frame_});
    heldBytes_ += StepBytes(steps_.back());
  }
  current_ = after;
  position_ = int(steps_.size());
  modified_ = true;
  TrimToMemoryLimit();
  UpdateMenu();
}

void UndoManager::Reset() {
  steps_.clear();
  chain_.clear();
  heldBytes_ = 0;
  position_ = 0;
  savedPosition_ = modified_ ? -1 : 0;
  Capture();
}

void UndoManager::SetMemoryLimit(size_t bytes) {
  memoryLimit_ = bytes;
  TrimToMemoryLimit();
}

size_t UndoManager::GetMemoryUsage() const {
  size_t total = heldBytes_;
  bool shared = !chain_.empty() && chain_[wholeIndex_]->whole == current_;
  if (current_ && !shared) total += sizeof(std::string) + current_->capacity();
  return total;
}

void UndoManager::TrimToMemoryLimit() {
  // The oldest steps go; the position keeps pointing at the same step.
  while (!steps_.empty() && GetMemoryUsage() > memoryLimit_) {
    heldBytes_ -= StepBytes(steps_.front());
    steps_.pop_front();
    if (position_ > 0) --position_;
    if (savedPosition_ >= 0) --savedPosition_;
    if (steps_.empty()) {
      chain_.clear();
      heldBytes_ = 0;
    }
    // Its before goes, and a text between it and the next step's before.
    while (!chain_.empty() && chain_.front() != steps_.front().before) PopOldestSnapshot();
  }
}

// ---- the chain of snapshots ----

size_t UndoManager::SnapshotBytes(const UndoSnapshot& snapshot) {
  size_t bytes = sizeof(std::shared_ptr<UndoSnapshot>) + sizeof(UndoSnapshot) + kSharedCountBytes +
                 snapshot.delta.GetHeldBytes();
  if (snapshot.whole) bytes += sizeof(std::string) + kSharedCountBytes + snapshot.whole->capacity();
  return bytes;
}

size_t UndoManager::StepBytes(const UndoStep& step) { return sizeof(UndoStep) + step.label.capacity(); }

size_t UndoManager::IndexOf(const UndoSnapshot& snapshot) const {
  return size_t(snapshot.serial - chain_.front()->serial);
}

std::shared_ptr<const std::string> UndoManager::GetText(const UndoSnapshot& snapshot) {
  MoveWholeTo(IndexOf(snapshot));
  return chain_.empty() ? nullptr : chain_[wholeIndex_]->whole;
}

void UndoManager::MoveWholeTo(size_t index) {
  while (wholeIndex_ != index) {
    size_t next = index < wholeIndex_ ? wholeIndex_ - 1 : wholeIndex_ + 1;
    UndoSnapshot& from = *chain_[wholeIndex_];
    UndoSnapshot& to = *chain_[next];
    heldBytes_ -= SnapshotBytes(from) + SnapshotBytes(to);
    auto text = std::make_shared<std::string>();
    TextDelta back;
    if (!ENGINE_CHECK(to.delta.Apply(*from.whole, *text, &back), "Undo: a snapshot does not fit its neighbour")) {
      // The history is lost, the live scene is not.
      steps_.clear();
      chain_.clear();
      heldBytes_ = 0;
      position_ = 0;
      savedPosition_ = modified_ ? -1 : 0;
      return;
    }
    to.whole = std::move(text);
    to.delta = TextDelta();
    from.whole.reset();
    from.delta = std::move(back);
    heldBytes_ += SnapshotBytes(from) + SnapshotBytes(to);
    wholeIndex_ = next;
  }
}

void UndoManager::PushSnapshot(const std::shared_ptr<const std::string>& text) {
  auto snapshot = std::make_shared<UndoSnapshot>();
  snapshot->whole = text;
  if (!chain_.empty()) MoveWholeTo(chain_.size() - 1);
  if (!chain_.empty()) {
    // The newest so far becomes the delta that makes it from the new one.
    UndoSnapshot& last = *chain_.back();
    heldBytes_ -= SnapshotBytes(last);
    last.delta = TextDelta::Make(*text, *last.whole);
    last.whole.reset();
    heldBytes_ += SnapshotBytes(last);
    snapshot->serial = last.serial + 1;
  }
  chain_.push_back(snapshot);
  wholeIndex_ = chain_.size() - 1;
  heldBytes_ += SnapshotBytes(*snapshot);
}

void UndoManager::PopNewestSnapshot() {
  if (chain_.size() > 1 && wholeIndex_ == chain_.size() - 1) MoveWholeTo(chain_.size() - 2);
  if (chain_.empty()) return;
  heldBytes_ -= SnapshotBytes(*chain_.back());
  chain_.pop_back();
}

void UndoManager::PopOldestSnapshot() {
  if (chain_.size() > 1 && wholeIndex_ == 0) MoveWholeTo(1);
  if (chain_.empty()) return;
  heldBytes_ -= SnapshotBytes(*chain_.front());
  chain_.pop_front();
  if (wholeIndex_ > 0) --wholeIndex_;
}

void UndoManager::CutRedoTail() {
  while (int(steps_.size()) > position_) {
    heldBytes_ -= StepBytes(steps_.back());
    steps_.pop_back();
  }
  if (steps_.empty()) {
    chain_.clear();
    heldBytes_ = 0;
    return;
  }
  size_t keep = IndexOf(*steps_.back().after);
  if (wholeIndex_ > keep) MoveWholeTo(keep);
  while (chain_.size() > keep + 1) PopNewestSnapshot();
}

UndoManager* GetUndoManager() { return g_undoManager; }

void SetUndoManager(UndoManager* manager) { g_undoManager = manager; }

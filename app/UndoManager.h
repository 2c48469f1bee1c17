#pragma once
// The editor's undo manager: whole-scene text snapshots. Each step keeps its
// label and the scene as text before and after it; undo and redo read a
// snapshot back over the live tree (Restore), creating, converting and
// deleting nodes by id and setting only the properties whose text differs, so
// node identities, references and the selection survive. It also carries the
// scene's modified mark that the title shows and closing asks about.
//
// The snapshots form one chain, oldest first. Only the one at the live
// position is held whole; every other is a line delta (TextDelta) that makes
// it from its neighbour on the way to that one, so a small edit of a large
// scene costs about its changed lines. An undo or a redo rebuilds the
// neighbour's text from the whole one and turns the delta around in the same
// pass: one copy of the scene text per step, no compare. Recording a step
// compares the new capture with the last one once. The "undo_memory" limit
// counts the bytes really held (whole texts, deltas, steps).
//
// The process-wide pointer starts null; an editor run installs a manager at
// start-up (InstallEditorUndoManager, EditorUndo.h). Every user checks the
// pointer first.
// Main thread only.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/TextDelta.h"
#include "core/ObjectId.h"

class Entity;
class Node;

// One scene text of the chain: whole (at the live position) or the delta that
// makes it from its neighbour toward the whole one.
struct UndoSnapshot {
  std::shared_ptr<const std::string> whole;
  TextDelta delta;
  // Counts up along the chain: the place in it without a search.
  long long serial = 0;
};

// One entry. A step's after and the next step's before are one shared snapshot.
struct UndoStep {
  std::string label;
  std::shared_ptr<UndoSnapshot> before;
  std::shared_ptr<UndoSnapshot> after;
  // What recorded it, for merging the steps of one drag.
  ObjectId node = 0;
  long long frame = 0;
};

class UndoManager {
 public:
  virtual ~UndoManager() = default;
  // The scene differs from its file: shown in the title, asked about on close.
  // Cleared, it marks the present step as the saved one, so that undoing or
  // redoing back to it clears the mark again.
  virtual bool IsModified() const { return modified_; }
  virtual void SetModified(bool modified) {
    modified_ = modified;
    if (!modified) savedPosition_ = position_;
  }
  // The Edit menu's "Undo" and "Redo": nothing at the first / last step.
  virtual void Undo();
  virtual void Redo();

  // current = the whole scene (from SceneRoot) as text.
  void Capture();
  // Reads a snapshot back over the live scene. False when the text is damaged:
  // the passes stop at the reader's error, what was applied stays, and no
  // live node is deleted.
  bool Restore(const std::string& text);
  std::string GetUndoLabel() const;
  std::string GetRedoLabel() const;
  // Tells the change listener that the stack moved (every undo, redo and
  // recorded step does): the editor run's manager lets its Edit menu items,
  // the title and the toolbar follow (EditorUndo.h).
  void UpdateMenu();
  using ChangeListener = std::function<void(const UndoManager& manager)>;
  void SetChangeListener(ChangeListener listener) { changeListener_ = std::move(listener); }

  // A change was made to node (the "addundolabel" event): a step {label,
  // before = current, after = a new capture}, none when both are equal. The
  // redo tail is cut, the scene is marked modified. The same label on the
  // same node in this or the previous frame extends the last step instead.
  void AddStep(Node* node, const char* label);
  // A scene was loaded or made new: no steps, current captured afresh.
  void Reset();
  // The editor's frame counter, for merging a drag's steps.
  void AdvanceFrame() { ++frame_; }
  // The bytes the stack may use; the oldest steps go first.
  void SetMemoryLimit(size_t bytes);
  size_t GetMemoryLimit() const { return memoryLimit_; }
  // The bytes the stack holds: the whole texts (current and the chain's whole
  // one, once when they are one), every delta, the steps and their labels.
  size_t GetMemoryUsage() const;

  bool IsRestoring() const { return restoring_; }
  int GetPosition() const { return position_; }
  int GetStepCount() const { return int(steps_.size()); }
  const UndoStep& GetStep(int index) const { return steps_[size_t(index)]; }
  const std::string& GetCurrent() const;

 private:
  // The text of a snapshot of the chain, which becomes the whole one.
  std::shared_ptr<const std::string> GetText(const UndoSnapshot& snapshot);
  void TrimToMemoryLimit();
  // The scene as text now, with room for about the size of current_.
  std::shared_ptr<const std::string> CaptureNow() const;
  // Capture, sharing the text of known when it is equal.
  void CaptureSharing(const std::shared_ptr<const std::string>& known);
  // The chain: where a snapshot stands, moving the whole text along it,
  // adding a snapshot at the new end and taking one off either end.
  size_t IndexOf(const UndoSnapshot& snapshot) const;
  void MoveWholeTo(size_t index);
  void PushSnapshot(const std::shared_ptr<const std::string>& text);
  void PopNewestSnapshot();
  void PopOldestSnapshot();
  // The redo tail goes: the steps after the position and their snapshots.
  void CutRedoTail();
  // Every change of a snapshot goes through these, for the running total.
  static size_t SnapshotBytes(const UndoSnapshot& snapshot);
  static size_t StepBytes(const UndoStep& step);

  bool restoring_ = false;
  std::deque<UndoStep> steps_;
  std::deque<std::shared_ptr<UndoSnapshot>> chain_;
  size_t wholeIndex_ = 0;  // in chain_, when it is not empty
  // The chain's snapshots and the steps, not counting current_.
  size_t heldBytes_ = 0;
  int position_ = 0;
  std::shared_ptr<const std::string> current_;
  bool modified_ = false;
  // The position whose scene is the saved one; -1 when no step leads back to
  // it (its steps were cut or trimmed, or the step after it was extended).
  int savedPosition_ = 0;
  long long frame_ = 0;
  size_t memoryLimit_ = size_t(256) << 20;
  ChangeListener changeListener_;
};

// The installed manager or null. Not owned.
UndoManager* GetUndoManager();
void SetUndoManager(UndoManager* manager);

// The whole scene from root as snapshot text (the root itself, branch
// contents, plain decimal ids). Grows with the scene: never cut. expectedSize
// is room made in advance (the last snapshot's size), so that one large text
// is not built by repeated growth.
std::string CaptureSceneText(Node* root, size_t expectedSize = 0);

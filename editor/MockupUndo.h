#pragma once
// The mock-up undo stack: whole-mesh snapshots of the edit mesh, one stack for
// every mock-up. The editor's own undo records only the node's "undocount";
// setting that property steps this stack one snapshot back or forward.
//
// Slot count - 1 holds the state before the last edit; the slots above count
// hold states that can be redone, up to the first empty slot. Snapshots are
// unnamed meshes (points, normals, triangles and flags; no uv) made on first
// use of a slot. Main thread only.
class Mesh;

inline constexpr int kUndoSlots = 1024;

class UndoStack {
 public:
  UndoStack() = default;
  ~UndoStack();
  UndoStack(const UndoStack&) = delete;
  UndoStack& operator=(const UndoStack&) = delete;

  // Stores a copy of mesh above the current state and drops every redo state.
  // Nothing when the stack is full. False when nothing was stored.
  bool PushUndoSnapshot(const Mesh& mesh);
  // With a state below: keeps the current mesh for redo (when a slot is
  // left) and restores the state below into mesh, then updates it.
  void StepUndoBack(Mesh& mesh);
  // With a redo state above: restores it into mesh and updates it.
  void StepUndoForward(Mesh& mesh);
  // Releases every snapshot; count 0.
  void Clear();

  int GetCount() const { return count_; }
  bool IsFull() const { return count_ >= kUndoSlots; }
  // The snapshot in a slot (null when empty or outside).
  const Mesh* GetSlot(int index) const;

 private:
  // The slot's mesh, made when empty.
  Mesh& SlotMesh(int index);

  Mesh* slots_[kUndoSlots] = {};
  int count_ = 0;
};

// The one stack of all mock-ups.
UndoStack& GetMockupUndoStack();

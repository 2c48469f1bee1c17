#include "editor/MockupUndo.h"

#include "editor/MeshEditing.h"
#include "render/Mesh.h"

UndoStack::~UndoStack() { Clear(); }

const Mesh* UndoStack::GetSlot(int index) const {
  return index >= 0 && index < kUndoSlots ? slots_[index] : nullptr;
}

Mesh& UndoStack::SlotMesh(int index) {
  if (!slots_[index]) slots_[index] = new Mesh("", "");
  return *slots_[index];
}

bool UndoStack::PushUndoSnapshot(const Mesh& mesh) {
  if (IsFull()) return false;
  Mesh& slot = SlotMesh(count_);
  ++count_;
  CopyMesh(slot, mesh, false);
  // A new edit ends every redo state.
  for (int i = count_; i < kUndoSlots && slots_[i]; ++i) {
    slots_[i]->Release();
    slots_[i] = nullptr;
  }
  return true;
}

void UndoStack::StepUndoBack(Mesh& mesh) {
  if (count_ <= 0) return;
  // The current state stays above for a redo.
  if (count_ < kUndoSlots) CopyMesh(SlotMesh(count_), mesh, false);
  --count_;
  CopyMesh(mesh, SlotMesh(count_), false);
  mesh.Update();
}

void UndoStack::StepUndoForward(Mesh& mesh) {
  if (count_ >= kUndoSlots - 1 || !slots_[count_ + 1]) return;
  ++count_;
  CopyMesh(mesh, *slots_[count_], false);
  mesh.Update();
}

void UndoStack::Clear() {
  for (Mesh*& slot : slots_) {
    if (!slot) continue;
    slot->Release();
    slot = nullptr;
  }
  count_ = 0;
}

UndoStack& GetMockupUndoStack() {
  // Never destroyed at exit: its meshes must go while the render device
  // lives, which the class clean-up (Clear) sees to.
  static UndoStack* stack = new UndoStack;
  return *stack;
}

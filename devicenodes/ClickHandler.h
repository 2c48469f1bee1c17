#pragma once
// ClickHandler (category "Input"): turns mouse activity over registered render
// objects into "click" calls on their receivers. Each entry of the clickable
// list pairs an object (or none) with a receiver and a mask of MOUSE_* event
// bits; per frame, in game updates with a current camera, the handler picks the
// entry under the mouse and calls the receiver's script method "click" with
// (receiver, object, event bits & mask); a call whose masked bits are 0 is not
// made. The left button is captured for the owner "ClickHandler" from a press
// on an entry to its release.
//
// With enabledrag a press held longer than the click time limit, or moved
// farther than the click pixel limit, becomes a drag (MOUSE_DRAG each frame)
// and its release a drop; without it a press and release on the same entry is
// always a click.
//
// Entries and the mouse-over hold weak references: an object or receiver that
// dies is skipped, and "nodedeletion" removes its entries. A receiver may
// change the list during its own "click": entries are found again after every
// call, and a removed current entry ends the step with no current entry. A
// receiver that destroys the handler itself ends the step there.
#include <cstdint>
#include <vector>

#include "core/ObjectRef.h"
#include "core/math/Vector.h"
#include "scene/Node.h"

class ClassType;
class RenderObject;

// Event bits of "click" (script constants).
enum : uint32 {
  MOUSE_PRESSED = 1,
  MOUSE_DOWN = 2,
  MOUSE_RELEASED = 4,
  MOUSE_CLICK = 8,
  MOUSE_ENTER = 32,
  MOUSE_HOVER = 64,
  MOUSE_LEAVE = 128,
  MOUSE_DRAG = 256,
  MOUSE_DROP = 512,
  MOUSE_TEST = 1024,
};
// Mouse buttons (script constants).
enum : int { MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2 };

// Bits of "clickflags".
enum : uint32 { CLICK_UNFOLD = 1, CLICK_ENABLEDRAG = 2 };

class ClickHandler : public Node {
 public:
  static ClassType* ClassRecord;
  // The owner text of the captured left button.
  static constexpr const char* kOwner = "ClickHandler";
  static constexpr float kNoObjectDistance = 1e24f;

  ~ClickHandler() override;
  ClassType* GetClass() const override;
  void Update(float timeStep, int mode) override;

  // Script methods.
  void AddClickableObject(RenderObject* object, Node* receiver, int flags);
  void RemoveClickableObject(RenderObject* object);
  void RemoveAllClickableObjects();
  bool HasCapturedMouseButton(int button);
  RenderObject* GetCurrentMouseOver();
  void TestClickableObjects();
  void OnNodeDeletion(Entity* node);

  // The entry under the mouse, -1 when none.
  int PickEntry();
  int GetNumEntries() const { return int(entries_.size()); }
  int GetCurrentEntry() const { return current_; }
  uint32 GetLastEventBits() const { return lastBits_; }

  uint32 GetClickFlags() const { return clickFlags_; }
  void SetClickFlags(uint32 flags) { clickFlags_ = flags; }
  float GetClickTimeLimit() const { return clickTimeLimit_; }
  void SetClickTimeLimit(float seconds) { clickTimeLimit_ = seconds; }
  float GetClickPixelLimit() const { return clickPixelLimit_; }
  void SetClickPixelLimit(float pixels) { clickPixelLimit_ = pixels; }

 private:
  struct Entry {
    ObjectRef object;
    ObjectRef receiver;
    uint32 flags = 0;
    bool hasObject = false;  // made with an object (a dead one is skipped)
    uint32 key = 0;          // finds the entry again after a call
  };

  void RemoveEntry(int index);
  int IndexOfKey(uint32 key) const;
  uint32 KeyOf(int index) const { return index >= 0 ? entries_[size_t(index)].key : 0; }
  // Calls "click" of the entry's receiver with bits & its flags (all bits
  // with MOUSE_TEST); nothing when that is 0. False when the call destroyed
  // this handler, which must then not be touched again.
  [[nodiscard]] bool CallClick(int index, uint32 bits);
  void UpdateMouseOver();
  void UpdateEntries(float timeStep);

  uint32 clickFlags_ = CLICK_ENABLEDRAG;
  float clickTimeLimit_ = 0.15f;
  float clickPixelLimit_ = 5.0f;
  int current_ = -1;
  uint32 lastBits_ = 0;
  bool notAClick_ = true;
  ObjectRef mouseOver_{this};
  float pressTimer_ = 0.0f;
  int2 pressPosition_{0, 0};
  std::vector<Entry> entries_;
  uint32 nextKey_ = 1;
  bool* destroyed_ = nullptr;  // set while a call out runs, told when this handler dies
};

void RegisterClickHandlerClass();

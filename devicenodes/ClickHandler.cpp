#include "devicenodes/ClickHandler.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/FloatProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "devicenodes/InputNodeClass.h"
#include "devicenodes/InputNodeServices.h"
#include "devices/MouseDevice.h"
#include "render/RenderObject.h"
#include "scene/NamedEvents.h"
#include "scene/Pivot.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

ClassType* ClickHandler::ClassRecord = nullptr;

namespace {

constexpr int kButtons = 4;

const NamedConstant kClickConstants[] = {
    {"MOUSE_PRESSED", MOUSE_PRESSED}, {"MOUSE_DOWN", MOUSE_DOWN},     {"MOUSE_RELEASED", MOUSE_RELEASED},
    {"MOUSE_CLICK", MOUSE_CLICK},     {"MOUSE_ENTER", MOUSE_ENTER},   {"MOUSE_HOVER", MOUSE_HOVER},
    {"MOUSE_LEAVE", MOUSE_LEAVE},     {"MOUSE_DRAG", MOUSE_DRAG},     {"MOUSE_DROP", MOUSE_DROP},
    {"MOUSE_TEST", MOUSE_TEST},       {"MOUSE_LEFT", MOUSE_LEFT},     {"MOUSE_RIGHT", MOUSE_RIGHT},
    {"MOUSE_MIDDLE", MOUSE_MIDDLE},
};

bool IsInsideView(const int2& point) {
  int2 view = GetInputNodeViewSize();
  return point.x >= 0 && point.y >= 0 && point.x < view.x && point.y < view.y;
}

}  // namespace

ClickHandler::~ClickHandler() {
  if (destroyed_) *destroyed_ = true;
}

ClassType* ClickHandler::GetClass() const { return ClassRecord; }

// --- the clickable list ---------------------------------------------------------

void ClickHandler::AddClickableObject(RenderObject* object, Node* receiver, int flags) {
  RemoveClickableObject(object);
  Entry entry{ObjectRef(this), ObjectRef(this), uint32(flags), object != nullptr, nextKey_++};
  if (object) entry.object.Set(object->GetId());
  if (receiver) entry.receiver.Set(receiver->GetId());
  entries_.push_back(entry);
}

void ClickHandler::RemoveClickableObject(RenderObject* object) {
  ObjectId id = object ? object->GetId() : 0;
  for (int i = 0; i < int(entries_.size()); ++i) {
    const Entry& entry = entries_[size_t(i)];
    // An entry made without an object is the one "no object" names.
    bool same = object ? entry.hasObject && entry.object.GetId() == id : !entry.hasObject;
    if (!same) continue;
    RemoveEntry(i);
    return;
  }
}

void ClickHandler::RemoveAllClickableObjects() {
  entries_.clear();
  current_ = -1;
  lastBits_ = 0;
}

void ClickHandler::RemoveEntry(int index) {
  entries_.erase(entries_.begin() + index);
  if (index == current_) {
    current_ = -1;
    lastBits_ = 0;
  } else if (index < current_) {
    --current_;  // the current entry moved up with the list
  }
}

int ClickHandler::IndexOfKey(uint32 key) const {
  for (int i = 0; i < int(entries_.size()); ++i)
    if (entries_[size_t(i)].key == key) return i;
  return -1;
}

void ClickHandler::OnNodeDeletion(Entity* node) {
  if (!node) return;
  for (int i = int(entries_.size()) - 1; i >= 0; --i) {
    const Entry& entry = entries_[size_t(i)];
    if (entry.object.Get() == node || entry.receiver.Get() == node) RemoveEntry(i);
  }
  if (mouseOver_.Get() == node) mouseOver_.Clear();
}

bool ClickHandler::HasCapturedMouseButton(int button) {
  if (!GlobalMouse || button < 0 || button >= kButtons) return false;
  const char* owner = GlobalMouse->GetButtonOwner(button);
  return owner && std::strcmp(owner, kOwner) == 0;
}

RenderObject* ClickHandler::GetCurrentMouseOver() { return dynamic_cast<RenderObject*>(mouseOver_.Get()); }

// --- picking -----------------------------------------------------------------------

int ClickHandler::PickEntry() {
  if (!CurrentCamera || !GlobalMouse) return -1;
  int2 mouse = GlobalMouse->GetPosition();
  float3 start = CurrentCamera->GetWorldPos();
  RenderServices& render = GetRenderServices();
  float3 direction = (render.ScreenToWorld(float(mouse.x), float(mouse.y), 1.0f) - start).GetNormalized();
  int candidate = -1;
  float candidateDistance = FLT_MAX;
  for (int i = 0; i < int(entries_.size()); ++i) {
    const Entry& entry = entries_[size_t(i)];
    if (!entry.receiver.Get()) continue;
    if (!entry.hasObject) {
      // An entry without an object stands behind every object.
      candidate = i;
      candidateDistance = kNoObjectDistance;
      continue;
    }
    auto* object = static_cast<Node*>(entry.object.Get());
    if (!object || !render.IsVisible(object)) continue;
    RayQuery query;
    query.candidate = RayHit();
    query.candidate.tested = query.candidate.picked = object;
    if (!render.LineIntersect(object, start, direction, query)) continue;
    if (query.candidate.distance < candidateDistance) {
      candidate = i;
      candidateDistance = query.candidate.distance;
    }
  }
  return candidate;
}

void ClickHandler::TestClickableObjects() {
  int picked = PickEntry();
  if (picked >= 0) (void)CallClick(picked, MOUSE_TEST);
}

// --- per frame ---------------------------------------------------------------------

bool ClickHandler::CallClick(int index, uint32 bits) {
  if (index < 0 || index >= int(entries_.size())) return true;
  const Entry& entry = entries_[size_t(index)];
  uint32 masked = (bits & MOUSE_TEST) ? bits : bits & entry.flags;
  auto* receiver = static_cast<Entity*>(entry.receiver.Get());
  if (!masked || !receiver) return true;
  Word block[kEventBlockWords] = {};
  block[1] = Word(entry.receiver.GetId());
  block[2] = Word(entry.object.GetId());
  block[3] = Word(masked);
  bool destroyed = false;
  bool* outer = destroyed_;
  destroyed_ = &destroyed;
  CallScriptFunction(receiver, "click", block);
  if (destroyed) {
    if (outer) *outer = true;  // a call further out learns it too
    return false;
  }
  destroyed_ = outer;
  return true;
}

void ClickHandler::UpdateMouseOver() {
  mouseOver_.Clear();
  if (!GlobalMouse) return;
  int2 mouse = GlobalMouse->GetPosition();
  if (!IsInsideView(mouse)) return;
  RayQuery query;
  if (PickNode(query, float(mouse.x), float(mouse.y)) && query.best.tested)
    mouseOver_.Set(query.best.tested->GetId());
}

void ClickHandler::Update(float timeStep, int mode) {
  Node::Update(timeStep, mode);
  UpdateMouseOver();
  if (mode != UPDATE_GAME || !CurrentCamera || !GlobalMouse) return;
  UpdateEntries(timeStep);
}

void ClickHandler::UpdateEntries(float timeStep) {
  MouseDevice& mouse = *GlobalMouse;
  const bool dragEnabled = (clickFlags_ & CLICK_ENABLEDRAG) != 0;
  int picked = PickEntry();
  const uint32 pickedKey = KeyOf(picked);

  if (current_ >= 0 && mouse.IsButtonDown(MOUSE_LEFT, kOwner)) {
    uint32 bits = MOUSE_DOWN | MOUSE_HOVER;
    if (dragEnabled && pressTimer_ > 0.0f) {
      int2 position = mouse.GetPosition();
      float dx = float(position.x - pressPosition_.x);
      float dy = float(position.y - pressPosition_.y);
      if (picked != current_ || std::sqrt(dx * dx + dy * dy) > clickPixelLimit_) pressTimer_ = 0.0f;
      pressTimer_ -= timeStep;
      if (pressTimer_ <= 0.0f) {
        pressTimer_ = 0.0f;
        notAClick_ = true;
      }
    }
    if (dragEnabled && pressTimer_ == 0.0f) bits = MOUSE_DRAG | MOUSE_HOVER | MOUSE_DOWN;
    if (!CallClick(current_, bits)) return;
    if (current_ >= 0) lastBits_ = bits;
    return;
  }

  if (current_ >= 0 && mouse.IsButtonReleased(MOUSE_LEFT, kOwner)) {
    uint32 bits = MOUSE_RELEASED;
    if (!notAClick_)
      bits |= MOUSE_CLICK;
    else if (dragEnabled)
      bits |= MOUSE_DROP;
    pressTimer_ = 0.0f;
    notAClick_ = true;
    bits |= picked != current_ ? uint32(MOUSE_LEAVE) : uint32(MOUSE_HOVER);
    if (!CallClick(current_, bits)) {
      // The mouse outlives this handler: its capture must not stay behind.
      mouse.ReleaseButton(MOUSE_LEFT);
      return;
    }
    picked = IndexOfKey(pickedKey);
    if (current_ >= 0 && picked == current_) {
      lastBits_ = bits;
    } else {
      current_ = -1;
      lastBits_ = 0;
    }
    mouse.ReleaseButton(MOUSE_LEFT);
    return;
  }

  if (current_ >= 0 && lastBits_ != 0 && picked != current_) {
    // The mouse has left the entry. One that was only entered has been left
    // too, so the receiver hears a leave for every enter.
    uint32 bits = (lastBits_ & (MOUSE_HOVER | MOUSE_ENTER)) ? uint32(MOUSE_LEAVE) : 0u;
    notAClick_ = true;
    pressTimer_ = 0.0f;
    if (!CallClick(current_, bits)) return;
    current_ = -1;
    lastBits_ = 0;
    picked = IndexOfKey(pickedKey);
  }

  uint32 bits = 0;
  if (picked >= 0) {
    bits = picked != current_ ? uint32(MOUSE_ENTER) : uint32(MOUSE_HOVER);
    if (mouse.IsButtonPressed(MOUSE_LEFT, "")) {
      notAClick_ = false;
      bits |= MOUSE_PRESSED;
      mouse.CaptureButton(MOUSE_LEFT, kOwner);
      pressTimer_ = clickTimeLimit_;
      pressPosition_ = mouse.GetPosition();
    }
    if (mouse.IsButtonReleased(MOUSE_LEFT, kOwner)) {
      bits |= MOUSE_RELEASED | MOUSE_CLICK;
      pressTimer_ = 0.0f;
      notAClick_ = true;
    }
    current_ = picked;
  }
  if (current_ >= 0) {
    lastBits_ = bits;
    (void)CallClick(current_, bits);
  }
}

// --- registration ------------------------------------------------------------------

void RegisterClickHandlerClass() {
  if (ClickHandler::ClassRecord) return;
  ClassType* type = MakeInputNodeClass(
      "ClickHandler", [] { return static_cast<Entity*>(new ClickHandler); }, &ClickHandler::ClassRecord);
  type->AddProperty("clickflags:bitfield:unfold,enabledrag", new BitfieldProperty,
                    Getter<&ClickHandler::GetClickFlags>, Setter<&ClickHandler::SetClickFlags>)
      ->SetDefault(uint32(CLICK_ENABLEDRAG));
  type->AddProperty("clicktimelimit", new FloatProperty, Getter<&ClickHandler::GetClickTimeLimit>,
                    Setter<&ClickHandler::SetClickTimeLimit>)
      ->SetDefault(0.15f);
  type->AddProperty("clickpixellimit", new FloatProperty, Getter<&ClickHandler::GetClickPixelLimit>,
                    Setter<&ClickHandler::SetClickPixelLimit>)
      ->SetDefault(5.0f);
  type->AddMethod("AddClickableObject(RenderObject,Node,int)", Native<&ClickHandler::AddClickableObject>,
                  FUNCTION_METHOD);
  type->AddMethod("RemoveClickableObject(RenderObject)", Native<&ClickHandler::RemoveClickableObject>,
                  FUNCTION_METHOD);
  type->AddMethod("RemoveAllClickableObjects()", Native<&ClickHandler::RemoveAllClickableObjects>, FUNCTION_METHOD);
  type->AddMethod("HasCapturedMouseButton(int):bool", Native<&ClickHandler::HasCapturedMouseButton>,
                  FUNCTION_METHOD);
  type->AddMethod("GetCurrentMouseOver():RenderObject", Native<&ClickHandler::GetCurrentMouseOver>,
                  FUNCTION_METHOD);
  type->AddMethod("TestClickableObjects()", Native<&ClickHandler::TestClickableObjects>, FUNCTION_METHOD);
  type->AddMethod("nodedeletion(entity)", Native<&ClickHandler::OnNodeDeletion>, FUNCTION_HANDLER);
  type->AddConstants(kClickConstants);
  SubscribeClassToEvent("nodedeletion", type);
}

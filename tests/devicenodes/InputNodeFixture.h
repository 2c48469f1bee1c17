#pragma once
// Shared fixture of the input-node tests: a clean global state with the scene
// subsystem, Node, Pivot, RenderObject and the four input classes registered;
// a scene root with a camera at the origin looking along +z; the mouse and the
// keyboard over a scripted window system; and render services that place each
// test drawable on the screen as a rectangle at a distance, so the mouse's
// pixel decides what a ray hits.
//
// A "ClickProbe" node records every "click" call it gets as the object's name
// and the bits ("A76"), and may run an action during the call.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "devices/DirectInputKeyboard.h"
#include "devices/Win32Mouse.h"
#include "devices/WindowSystemInputFactory.h"
#include "platform/ScriptedWindowSystem.h"
#include "render/RenderObject.h"
#include "scene/Folder.h"
#include "scene/Pivot.h"
#include "scene/RayQuery.h"
#include "scene/RenderServices.h"

// Drawables as screen rectangles: a ray through pixel (x, y) hits a drawable
// whose rectangle holds the pixel, at the drawable's distance.
class ScreenRenderServices : public RenderServices {
 public:
  struct Rect {
    float x0, y0, x1, y1;
    float distance;
  };
  std::map<const Node*, Rect> rects;
  std::set<const Node*> hidden;

  float3 ScreenToWorld(float x, float y, float distance) override { return float3(x, y, 1.0f) * distance; }
  bool LineIntersect(Node* node, const float3&, const float3& direction, RayQuery& query) override;
  bool IsVisible(Node* node) override { return !hidden.count(node); }
  uint32 GetRenderFlags(Node*) override { return RENDER_CLICKABLE; }
};

// The smallest concrete drawable: draws nothing.
class TestDrawable : public RenderObject {
 public:
  int Render() override { return 0; }
  void ComputeOBB() override { obb = AABB{float3(-1.0f, -1.0f, -1.0f), float3(1.0f, 1.0f, 1.0f)}; }
};

class ClickProbe : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnClick(Word* block);

  std::string* trace = nullptr;
  std::function<void(ClickProbe&, uint32 bits)> action;
};

class InputNodeTest : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename T>
  T* Make(const char* name, Node* parent = nullptr) {
    return Place(static_cast<T*>(T::ClassRecord->CreateInstance()), name, parent);
  }
  template <typename T>
  T* Place(T* node, const char* name, Node* parent = nullptr) {
    node->SetName(name);
    node->SetId(MakeObjectId(0, nextNumber_++));
    node->AttachAsLastChild(parent ? parent : root);
    return node;
  }
  // A drawable covering pixels x0..x1 (y 0..100) at a distance.
  RenderObject* MakeDrawable(const char* name, float x0, float x1, float distance = 5.0f);
  ClickProbe* MakeProbe(const char* name = "probe");

  // Mouse input between frames, as the window would send it.
  void MoveMouse(int32_t x, int32_t y) {
    backend.cursorX = x;
    backend.cursorY = y;
  }
  void SendMouse(platform::MouseMessageKind kind) {
    mouse->HandleMessage(platform::MouseMessage{kind, backend.cursorX, backend.cursorY, 0});
  }
  // Starts a frame: the devices read their input.
  void BeginFrame() {
    mouse->Poll();
    keyboard->Poll();
  }
  void EndFrame() {
    mouse->EndFrame();
    keyboard->EndFrame();
    backend.AdvanceSeconds(kFrameSeconds);
  }

  static constexpr float kFrameSeconds = 0.02f;

  platform::ScriptedWindowSystem backend;
  std::unique_ptr<WindowSystemInputFactory> factory;
  std::unique_ptr<Win32Mouse> mouse;
  std::unique_ptr<DirectInputKeyboard> keyboard;
  ScreenRenderServices render;
  Folder* root = nullptr;
  Pivot* camera = nullptr;
  std::string trace;  // what the probes heard

 private:
  uint32_t nextNumber_ = 1;
};

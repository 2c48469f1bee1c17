#include "InputNodeFixture.h"

#include "core/ScriptFunction.h"
#include "devicenodes/ClickHandler.h"
#include "devicenodes/InputCode.h"
#include "devicenodes/InputNodeServices.h"
#include "devicenodes/Joystick.h"
#include "devicenodes/KeyboardInterface.h"
#include "devices/DirectInputJoystick.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneSubsystem.h"

ClassType* ClickProbe::ClassRecord = nullptr;

bool ScreenRenderServices::LineIntersect(Node* node, const float3&, const float3& direction, RayQuery& query) {
  auto found = rects.find(node);
  if (found == rects.end() || direction.z <= 0.0f) return false;
  const Rect& rect = found->second;
  float x = direction.x / direction.z, y = direction.y / direction.z;
  if (x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1) return false;
  query.candidate.distance = rect.distance;
  return true;
}

void ClickProbe::OnClick(Word* block) {
  Entity* object = FindEntityById(ObjectId(block[2]));
  uint32 bits = uint32(block[3]);
  if (trace) *trace += (object ? std::string(object->GetName()) : std::string("-")) + std::to_string(bits) + " ";
  if (action) action(*this, bits);
}

void InputNodeTest::SetUp() {
  RegisterSceneSubsystem();
  GlobalStateTest::SetUp();
  RegisterFolderClass();
  RegisterRenderObjectClass();
  RegisterJoystickClass();
  RegisterKeyboardInterfaceClass();
  RegisterClickHandlerClass();
  RegisterInputCodeClass();
  auto* probe = new ClassType("ClickProbe", [] { return static_cast<Entity*>(new ClickProbe); },
                              &ClickProbe::ClassRecord);
  ClickProbe::ClassRecord = probe;
  probe->SetParent(Node::ClassRecord);
  probe->AddMethod("click(Node,RenderObject,int)", Native<&ClickProbe::OnClick>, FUNCTION_METHOD);

  SetRenderServices(&render);
  SetViewSizeSource([] { return int2(100, 100); });
  DirectInputJoystick::ResetMostRecentInput();
  factory = std::make_unique<WindowSystemInputFactory>(backend);
  mouse.reset(static_cast<Win32Mouse*>(factory->CreateMouse()));
  keyboard.reset(static_cast<DirectInputKeyboard*>(factory->CreateKeyboard()));
  root = static_cast<Folder*>(Folder::ClassRecord->CreateInstance());
  SceneRoot = root;
  camera = Make<Pivot>("camera");
  CurrentCamera = camera;
}

void InputNodeTest::TearDown() {
  CurrentCamera = nullptr;
  SceneRoot = nullptr;
  root->Destroy();
  keyboard.reset();
  mouse.reset();
  factory.reset();
  SetViewSizeSource(nullptr);
  SetPadSource(nullptr);
  SetRenderServices(nullptr);
  GlobalStateTest::TearDown();
}

RenderObject* InputNodeTest::MakeDrawable(const char* name, float x0, float x1, float distance) {
  RenderObject* object = Place(new TestDrawable, name);
  render.rects[object] = {x0, -1.0f, x1, 100.0f, distance};
  return object;
}

ClickProbe* InputNodeTest::MakeProbe(const char* name) {
  auto* probe = Make<ClickProbe>(name);
  probe->trace = &trace;
  return probe;
}

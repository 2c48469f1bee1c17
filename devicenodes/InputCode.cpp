#include "devicenodes/InputCode.h"

#include "core/ClassType.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/Signal.h"
#include "core/ScriptFunction.h"
#include "devicenodes/InputNodeClass.h"
#include "devices/KeyboardDevice.h"

ClassType* InputCode::ClassRecord = nullptr;

namespace {

enum OutputPin { kOn = 0, kOff = 1 };
// The old scan codes of the two Alt keys, which the upgrade leaves unmapped.
constexpr int32 kOldLeftAlt = 56;
constexpr int32 kOldRightAlt = 184;

}  // namespace

ClassType* InputCode::GetClass() const { return ClassRecord; }

const char* InputCode::GetOutputName(int pin) {
  if (pin == kOn) return "on";
  if (pin == kOff) return "off";
  return Node::GetOutputName(pin);
}

const char* InputCode::GetKeyCodeName() {
  return GlobalKeyboard ? GlobalKeyboard->GetKeyName(keyCode_ & 0xFFFF) : "Unknown";
}

void InputCode::Update(float timeStep, int mode) {
  Node::Update(timeStep, mode);
  if (!GlobalKeyboard) return;
  int code = keyCode_ & 0xFFFF;
  ObjectRef self = ObjectRef::MakeFromEntity(this);
  // The targets are copied before sending: a receiver may destroy this node.
  ObjectRef off = ObjectRef::FromId(witnesses_[kOff].GetId());
  bool released = GlobalKeyboard->IsKeyReleased(code);
  if (GlobalKeyboard->IsKeyPressed(code)) SendSignal(self, ObjectRef::FromId(witnesses_[kOn].GetId()), nullptr, 1.0f);
  if (released) SendSignal(self, off, nullptr, 0.0f);
}

int32 InputCode::KeyOfOldScanCode(int32 scanCode) {
  if (scanCode < 0 || scanCode >= kScanCodeLimit || scanCode == kOldLeftAlt || scanCode == kOldRightAlt)
    return KEY_NONE;
  int32 code = FindKeyOfScanCode(uint8_t(scanCode));
  return code == kKeyUnmapped ? KEY_NONE : code;
}

void InputCode::UpdateVersion(int versionStep) {
  Node::UpdateVersion(versionStep);
  if (versionStep == kScanCodeVersionStep) keyCode_ = KeyOfOldScanCode(keyCode_);
}

void RegisterInputCodeClass() {
  if (InputCode::ClassRecord) return;
  ClassType* type = MakeInputNodeClass(
      "InputCode", [] { return static_cast<Entity*>(new InputCode); }, &InputCode::ClassRecord);
  type->AddProperty("keycode:key", new IntProperty, Getter<&InputCode::GetKeyCode>, Setter<&InputCode::SetKeyCode>)
      ->SetDefault(KEY_NONE);
  int nodeReference = PT_CLASS_REF + Node::ClassRecord->GetClassIndex();
  type->AddProperty("witness_on:signal", new RefProperty(nodeReference), Getter<&InputCode::GetWitnessAt<0>>,
                    Setter<&InputCode::SetWitnessAt<0>>);
  type->AddProperty("witness_off:signal", new RefProperty(nodeReference), Getter<&InputCode::GetWitnessAt<1>>,
                    Setter<&InputCode::SetWitnessAt<1>>);
  type->AddMethod("GetKeyCodeName():string", Native<&InputCode::GetKeyCodeName>, FUNCTION_METHOD);
}

#pragma once
// InputCode (category "Input"): turns one key into signals. Each frame the
// key's press sends 1.0 to the "witness_on" output (pin 0, "on") and its
// release sends 0.0 to "witness_off" (pin 1, "off"), with this node as caller
// and no activator. The keyboard is asked by the low 16 bits of the key code.
//
// Files older than version step 30 stored an old scan code: it is read through
// the scan codes of the key table (the Alt keys and scan codes without a key
// become KEY_NONE).
#include <array>

#include "core/ObjectRef.h"
#include "devices/KeyCodes.h"
#include "scene/Node.h"
#include "scene/Witnesses.h"

class ClassType;

class InputCode : public Node {
 public:
  static ClassType* ClassRecord;
  // The scene-file version step whose key codes were scan codes.
  static constexpr int kScanCodeVersionStep = 30;
  // Old scan codes the upgrade knows: 0..kScanCodeLimit - 1.
  static constexpr int kScanCodeLimit = 221;

  ClassType* GetClass() const override;
  void Update(float timeStep, int mode) override;
  void UpdateVersion(int versionStep) override;
  int GetNumOutputs() override { return 2; }
  const char* GetOutputName(int pin) override;
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses_, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses_, pin, target); }

  int32 GetKeyCode() const { return keyCode_; }
  void SetKeyCode(int32 code) { keyCode_ = code; }
  // The keyboard's name of the key ("Unknown" without a keyboard).
  const char* GetKeyCodeName();
  template <int I>
  ObjectId GetWitnessAt() const { return witnesses_[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses_[I].Set(id); }

  // The engine code an old scan code stood for.
  static int32 KeyOfOldScanCode(int32 scanCode);

 private:
  int32 keyCode_ = KEY_NONE;
  std::array<ObjectRef, 2> witnesses_ = MakeWitnesses<2>(this);
};

void RegisterInputCodeClass();

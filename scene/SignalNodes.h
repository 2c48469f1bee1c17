#pragma once
// The signal routing nodes (category "Behaviour"): small nodes a designer wires
// between a sender and its receivers instead of writing a script.
//
//   EventMultiplier  one input, eight outputs: passes each signal on to every
//                    output that is set, in output order
//   SignalFilter     one input, one output: passes a signal on only when its
//                    caller's name equals "filtername" (case-sensitive)
//   SignalEmitter    one input, no output: turns a signal into a broadcast
//                    under "signalname" (see SignalReceiverMap.h)
//   SignalReceiver   no input, six outputs: hears the broadcasts of its
//                    "signalname" and passes them on to its outputs
//
// A passed-on signal keeps the incoming caller, activator and value: the
// routing node does not become the caller. Outputs are witnesses (Witnesses.h).
// A node that a signal it passed on destroys stops passing that signal on; a
// loop of routing nodes ends at SendSignal's nesting limit.
#include <array>
#include <string>

#include "core/FixedString.h"
#include "core/ObjectRef.h"
#include "core/Signal.h"
#include "scene/Node.h"
#include "scene/Witnesses.h"

class ClassType;

class EventMultiplier : public Node {
 public:
  static ClassType* ClassRecord;
  static constexpr int kOutputCount = 8;

  ClassType* GetClass() const override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }
  int GetNumOutputs() override { return kOutputCount; }
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses, pin, target); }

  template <int I>
  ObjectId GetWitnessAt() const { return witnesses[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses[I].Set(id); }

 private:
  std::array<ObjectRef, kOutputCount> witnesses = MakeWitnesses<kOutputCount>(this);
};

class SignalFilter : public Node {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }
  int GetNumOutputs() override { return 1; }
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses, pin, target); }

  const char* GetFilterName() const { return filterName.c_str(); }
  void SetFilterName(const char* text) { filterName = text ? text : ""; }
  template <int I>
  ObjectId GetWitnessAt() const { return witnesses[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses[I].Set(id); }

 private:
  std::string filterName;
  std::array<ObjectRef, 1> witnesses = MakeWitnesses<1>(this);
};

class SignalEmitter : public Node {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;
  void ReceiveSignal(const Signal& signal) override;
  int GetNumInputs() override { return 1; }

  const char* GetSignalName() const { return signalName.c_str(); }
  void SetSignalName(const char* text) { signalName = text ? text : ""; }

 private:
  std::string signalName;
};

class SignalReceiver : public Node {
 public:
  static ClassType* ClassRecord;
  static constexpr int kOutputCount = 6;

  // Leaves the map entry of its name.
  ~SignalReceiver() override;

  ClassType* GetClass() const override;
  // Its signal name.
  const char* FillImplicitName(FixedString& buffer) override;
  int GetNumOutputs() override { return kOutputCount; }
  ObjectRef GetOutputTarget(int pin) override { return GetWitnessTarget(witnesses, pin); }
  void SetOutputTarget(int pin, const ObjectRef& target) override { SetWitnessTarget(witnesses, pin, target); }

  const char* GetSignalName() const { return signalName; }
  // Leaves the entry of the old name, stores the new one cut to 31 characters
  // and joins its entry at the end (also when the name is empty).
  void SetSignalName(const char* text);
  // 0 outside 0..kOutputCount-1.
  ObjectId GetWitnessId(int pin) const { return pin >= 0 && pin < kOutputCount ? witnesses[pin].GetId() : 0; }
  template <int I>
  ObjectId GetWitnessAt() const { return witnesses[I].GetId(); }
  template <int I>
  void SetWitnessAt(ObjectId id) { witnesses[I].Set(id); }

 private:
  char signalName[32] = {};
  int signalNameLength = 0;
  bool listed = false;  // in the map under signalName
  std::array<ObjectRef, kOutputCount> witnesses = MakeWitnesses<kOutputCount>(this);
};

// Each registers its class once (parent Node, category "Behaviour").
void RegisterEventMultiplierClass();
void RegisterSignalFilterClass();
void RegisterSignalEmitterClass();
// Its class clean-up hook clears the SignalReceiverMap.
void RegisterSignalReceiverClass();

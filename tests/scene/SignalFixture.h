#pragma once
// Shared fixture of the signal node, property controller and path tests (the
// path tests, in the render suite, register PathController themselves): the
// pivot fixture (Make, a world folder, fake render services) with the signal
// routing classes, PropertyController, PathPivot and a SignalListener class
// registered.
//
// A SignalListener is a node that records every signal it receives (with the pin it
// arrived on) and every "pathdone" call into one journal, and can run an action
// on receipt (which may destroy anything, the listener included).
#include <functional>
#include <string>
#include <vector>

#include "PivotFixture.h"
#include "core/Signal.h"
#include "scene/Node.h"

struct Heard {
  std::string listener;  // name of the node that heard it
  std::string what;      // "signal" or "pathdone"
  ObjectId caller = 0;   // the signal's caller; the argument of "pathdone"
  int pin = 0;
  ObjectId activator = 0;
  float value = 0.0f;
};

class SignalListener : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int GetNumInputs() override { return 8; }
  void ReceiveSignal(const Signal& signal) override;
  void OnPathDone(Word* block);

  std::function<void(SignalListener*)> action;
};

std::vector<Heard>& HeardLog();
// The names of the listeners in the journal, in order, joined by ' '.
std::string Hearers();
// target's id aimed at its input pin.
ObjectId PinOf(Node* target, int pin);

class SignalTest : public PivotTest {
 protected:
  void SetUp() override;

  SignalListener* MakeListener(const char* name, Node* parent = nullptr) { return Make<SignalListener>(name, parent); }
  // Sends a signal from caller to pin of target.
  static void Send(Node* caller, Node* target, int pin = 0, float value = 1.0f, Entity* activator = nullptr);
};

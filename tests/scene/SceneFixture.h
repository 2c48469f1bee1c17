#pragma once
// Shared fixture of the scene tests: a clean global state with Node and a few
// probe classes registered. Probes are nodes whose event handlers write what
// they received into a journal and can cancel or run an action on receipt.
// Every probe still alive at the end of a test is destroyed with its tree before
// the global reset.
//
// Handlers record the first five words of their block, so blocks handed to them
// directly must be that long.
//
// Probe classes: Probe (parent Node) with handlers "ping(entity, int, int, int)",
// "pong(entity)", "nodedeletion(entity)", "nodereparent(entity)", "nodereorder(entity)" and
// "sendevent(entity, entity, entity, float)"; SubA and SubB below Probe, SubA1
// below SubA with its own ping; Outsider (parent Entity, not a node) with ping.
#include <functional>
#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "core/Entity.h"
#include "core/Types.h"
#include "scene/Node.h"

struct Receipt {
  std::string receiver;  // name of the receiving object
  std::string event;
  Word words[5];         // the block as the handler saw it
  std::string subject;   // name of the live node whose id is word 1, "" for none
  bool subjectLinked;    // that node had a parent at that moment
};

std::vector<Receipt>& Journal();
// The receivers of event in journal order, joined by ' '.
std::string ReceiversOf(const char* event);

class Probe : public Node {
 public:
  static ClassType* ClassRecord;
  Probe();
  ~Probe() override;
  ClassType* GetClass() const override { return ClassRecord; }

  // On receipt of any event: cancel it when set, then run the action.
  bool cancels = false;
  std::function<void(Probe*)> action;
  // Words the handler writes as its result.
  Word result = 0xDEADBEEF;

  void OnPing(Word* block) { Receive("ping", block); }
  void OnPong(Word* block) { Receive("pong", block); }
  void OnNodeDeletion(Word* block) { Receive("nodedeletion", block); }
  void OnNodeReparent(Word* block) { Receive("nodereparent", block); }
  void OnNodeReorder(Word* block) { Receive("nodereorder", block); }
  void OnSendEvent(Word* block) { Receive("sendevent", block); }

 protected:
  void Receive(const char* event, Word* block);
};

class SubA : public Probe {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

class SubA1 : public SubA {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnOwnPing(Word* block) { OnPing(block); }
};

class SubB : public Probe {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};

class Outsider : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void OnPing(Word* block);
};

// Probes alive now.
int LiveProbeCount();

class SceneTest : public GlobalStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A probe of the class (Probe when null) named name, made through the class so
  // that it is in the class's instance list; attached as the last child of
  // parent when one is given.
  static Probe* Make(const char* name, Node* parent = nullptr, ClassType* type = nullptr);
};

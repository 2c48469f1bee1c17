#pragma once
// Fixture of the branch override and relay tests: the branch fixture plus a
// Socket class (a node with eight inputs that journals what it receives and a
// "witness:signal" output) and a branch file "kit.branch" holding a Pivot
// p5 (number 5, pos 1,2,3), a Socket s7 (number 7) and a Thing t3 (number 3,
// label "file text", count 4).
#include <string>
#include <vector>

#include "core/Signal.h"
#include "scene/BranchFixture.h"

namespace scenefile_test {

class Socket : public Node {
 public:
  struct Heard {
    std::string socket;  // name of the socket that heard it
    int pin;
    float value;
  };
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  int GetNumInputs() override { return 8; }
  void ReceiveSignal(const Signal& signal) override;
  ObjectId GetWitness() const { return witness.GetId(); }
  void SetWitness(ObjectId id) { witness.Set(id); }

  static std::vector<Heard>& Journal();

  ObjectRef witness{this};
};

class BranchBindingsFixture : public BranchFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The kit file, with extra header lines (custom declarations) when given.
  void WriteKitFile(const std::string& name = "kit.branch", const std::string& header = "");
  // The named inner node of branch.
  template <typename T = Node>
  static T* Inner(Branch* branch, const char* name) {
    return dynamic_cast<T*>(branch->FindByName(name));
  }
  // A signal from nobody to pin of target.
  static void SendTo(Node* target, int pin, float value = 1.0f);
  static Property* PropertyOf(Node* node, const char* name) { return node->FindProperty(name); }
};

}  // namespace scenefile_test

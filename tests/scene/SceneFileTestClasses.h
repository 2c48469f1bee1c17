#pragma once
// Node classes of the scene file tests and benchmark, whose properties cover
// the kinds the scene text carries (integers, floats, vectors, strings, short
// strings, references with pins, a flagged property), and the sample tree the
// writer and loader tests share. No test framework here: the scene file
// benchmark builds on the same classes.
//
//   Node
//   +- Thing        count, speed, offset, label, tag, target, secret (flag 2)
//   |  +- Gadget    power
//   +- Probe        records UpdateVersion steps and "init_self" calls
//   +- Nest         "file": its setter loads that scene file below the node
#include <string>
#include <vector>

#include "core/math/Vector.h"
#include "core/ObjectRef.h"
#include "scene/Node.h"

namespace scenefile_test {

class Thing : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  const char* GetLabel() const { return label.c_str(); }
  void SetLabel(const char* text) { label = text ? text : ""; }
  ObjectId GetTarget() const { return target.GetId(); }
  void SetTarget(ObjectId id) { target.Set(id); }
  Node* TargetNode() const { return FindNodeById(target.GetId()); }

  int count = 0;
  float speed = 1.0f;
  float3 offset = {0, 0, 0};
  std::string label;
  char tag[64] = "";
  int secret = 0;
  ObjectRef target{this};
};

class Gadget : public Thing {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  int power = 0;
};

class VersionProbe : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  void UpdateVersion(int step) override;
  void InitSelf();

  struct Step {
    int version;
    int phase;
  };
  std::vector<Step> steps;
  int initCalls = 0;
};

class Nest : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  const char* GetFile() const { return file.c_str(); }
  void SetFile(const char* text);

  std::string file;
};

void RegisterSceneFileTestClasses();

// Creates a node of the class, named, attached as the last child of parent
// (when given, else given an id in id system 0).
template <typename T>
T* MakeNode(const char* name, Node* parent) {
  auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
  node->SetName(name);
  if (parent)
    node->AttachAsLastChild(parent);
  else
    node->MoveToIdSystem(0);
  return node;
}

// The sample tree, with ids 1 to 5 in a fresh id registry:
//   root "scene" (Thing)
//     plain (Node): every property at its default
//     a (Gadget): power 3, label over three lines, target -> c on pin 9 (a
//                 negative number as a plain word)
//       b (Thing): offset, tag "T-4", target -> a, secret 9 (flagged)
//     c (Thing): speed 2.5, tag "short", target -> root
struct SampleTree {
  Thing* root;
  Node* plain;
  Gadget* a;
  Thing* b;
  Thing* c;
};
SampleTree BuildSampleTree();

}  // namespace scenefile_test

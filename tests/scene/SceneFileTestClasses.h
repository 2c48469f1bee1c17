#pragma once
// Node classes and a fixture for the scene file tests: a clean global state,
// Entity and Node registered, and a few classes whose properties cover the
// kinds the scene text carries (integers, floats, vectors, strings, short
// strings, references with pins, a flagged property).
//
//   Node
//   +- Thing        count, speed, offset, label, tag, target, secret (flag 2)
//   |  +- Gadget    power
//   +- Probe        records UpdateVersion steps and "init_self" calls
//   +- Nest         "file": its setter loads that scene file below the node
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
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

class Probe : public Node {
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

// A fresh global state with the test classes, and a file system on a
// temporary folder.
class SceneFileFixture : public FileSystemFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a node of the class, named, attached as the last child of parent
  // (when given) and so given an id.
  template <typename T>
  T* Make(const char* name, Node* parent) {
    auto* node = static_cast<T*>(T::ClassRecord->CreateInstance());
    node->SetName(name);
    if (parent)
      node->AttachAsLastChild(parent);
    else
      node->MoveToIdSystem(0);
    return node;
  }
  // The scene text of node's subtree with the header (the node itself with
  // SCENE_WRITE_ROOT).
  static std::string SceneText(Node* node, uint32 flags, int idSystem = 0);
  // Loads scene text from memory.
  static Node* LoadText(const std::string& text, int idSystem, uint32 flags, Node* parent,
                        std::vector<Node*>* created = nullptr);
};

}  // namespace scenefile_test

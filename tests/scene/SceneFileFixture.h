#pragma once
// Fixture of the scene file tests: a file system on a temporary folder, a
// fresh global state with the scene registered and the scene file test
// classes (SceneFileTestClasses.h), and helpers to write and load scene text
// in memory. Every tree a test leaves behind is destroyed before the classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
#include "scene/SceneFileTestClasses.h"

namespace scenefile_test {

class SceneFileFixture : public FileSystemFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <typename T>
  static T* Make(const char* name, Node* parent) {
    return MakeNode<T>(name, parent);
  }
  // The scene text of node's subtree with the header (the node itself with
  // SCENE_WRITE_ROOT).
  static std::string SceneText(Node* node, uint32 flags, int idSystem = 0);
  // Loads scene text from memory.
  static Node* LoadText(const std::string& text, int idSystem, uint32 flags, Node* parent,
                        std::vector<Node*>* created = nullptr);
};

}  // namespace scenefile_test

#include "scene/SceneFileFixture.h"

#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "core/MemoryReader.h"
#include "core/StringWriter.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"
#include "scene/SceneSubsystem.h"

namespace scenefile_test {

void SceneFileFixture::SetUp() {
  FileSystemFixture::SetUp();
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterSceneFileTestClasses();
}

void SceneFileFixture::TearDown() {
  // Every tree a test left behind goes before the classes do.
  if (Node::ClassRecord) {
    std::vector<Node*> roots;
    for (int i = 0; i < Node::ClassRecord->GetNumInstances(); ++i) {
      auto* node = static_cast<Node*>(Node::ClassRecord->GetInstance(i));
      if (!node->GetParent()) roots.push_back(node);
    }
    for (Node* node : roots) node->Destroy();
  }
  ResetGlobalState();
  FileSystemFixture::TearDown();
}

std::string SceneFileFixture::SceneText(Node* node, uint32 flags, int idSystem) {
  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", flags);
  WriteSceneHeader(writer, SceneVersion, GlobalId(), idSystem, (flags & SCENE_INCLUDE_BRANCHES) != 0, nullptr);
  WriteSubTree(writer, node, idSystem, flags);
  return text.GetText();
}

Node* SceneFileFixture::LoadText(const std::string& text, int idSystem, uint32 flags, Node* parent,
                                 std::vector<Node*>* created) {
  MemoryReader reader(text.data(), int(text.size()));
  SceneLoader loader("memory.scene", idSystem, flags, parent, created, nullptr);
  return loader.Load(reader);
}

}  // namespace scenefile_test

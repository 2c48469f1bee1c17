// A pair of attached anchors survives saving and loading, whichever of the two
// blocks names the other: "jointanchor" is written before "type", and the
// partner's block may come later in the file.
#include <gtest/gtest.h>

#include <string>

#include "ModuleFixture.h"
#include "core/GlobalId.h"
#include "core/IdRegistry.h"
#include "core/MemoryReader.h"
#include "core/StringWriter.h"
#include "physics/joints/Joint.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"

namespace {

class AnchorSceneFileTest : public ModuleFixture {
 protected:
  // A root holding a world and two bodies, each with a module and a hinge
  // anchor; the anchors attached. Returns the scene text.
  std::string SavePairedScene() {
    auto* root = Keep(new Pivot);
    root->SetName("Scene");
    (new PhysicsMaster)->AttachAsLastChild(root);
    const char* names[2] = {"First", "Second"};
    Anchor* anchors[2] = {};
    for (int i = 0; i < 2; ++i) {
      RigidBody* body = MakeBody({float(i), 0, 0}, root);
      auto* module = new Module;
      module->AttachAsLastChild(body);
      anchors[i] = MakeAnchor(module, ANCHOR_HINGE);
      anchors[i]->SetName(names[i]);
    }
    anchors[0]->SetJointAnchor(anchors[1]);
    EXPECT_TRUE(anchors[0]->IsAttached());

    StringWriter text;
    SceneFileWriter writer;
    writer.Open(&text, "", SCENE_WRITE_ROOT);
    WriteSceneHeader(writer, SceneVersion, GlobalId(), 0, false, nullptr);
    WriteSubTree(writer, root, 0, SCENE_WRITE_ROOT);
    root->Destroy();
    made.clear();
    IdRegistry::Reset();
    return text.GetText();
  }

  Node* LoadText(const std::string& text) {
    MemoryReader reader(text.data(), int(text.size()));
    SceneLoader loader("anchors.scene", 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, nullptr, nullptr);
    Node* root = loader.Load(reader);
    if (root) made.push_back(root);
    return root;
  }
};

// The text without the n-th "jointanchor" line.
std::string WithoutJointAnchorLine(std::string text, int n) {
  size_t at = 0;
  for (int i = 0; i <= n; ++i) {
    at = text.find("\tjointanchor = ", i ? at + 1 : 0);
    if (at == std::string::npos) return text;
  }
  text.erase(at, text.find('\n', at) + 1 - at);
  return text;
}

TEST_F(AnchorSceneFileTest, PairedAnchorsStayPairedWhicheverBlockNamesTheOther) {
  const std::string saved = SavePairedScene();
  ASSERT_NE(saved.find("\tjointanchor = "), std::string::npos) << saved;
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"both blocks name the partner", saved},
      {"only the first names the later one", WithoutJointAnchorLine(saved, 1)},
      {"only the second names the earlier one", WithoutJointAnchorLine(saved, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node* root = LoadText(c.text);
    ASSERT_NE(root, nullptr);
    auto* first = dynamic_cast<Anchor*>(root->FindByName("First"));
    auto* second = dynamic_cast<Anchor*>(root->FindByName("Second"));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->IsAttached());
    EXPECT_EQ(first->GetJointAnchor(), second);
    EXPECT_EQ(second->GetJointAnchor(), first);
    EXPECT_EQ(first->GetJoint()->GetJointType(), JOINT_HINGE);
    // The joint binds the two bodies: the owners were known when it was made.
    EXPECT_NE(first->GetJoint()->GetBody1(), nullptr);
    EXPECT_NE(first->GetJoint()->GetBody2(), nullptr);
    EXPECT_TRUE(GetUnresolvedReferences().empty());
    root->Destroy();
    made.clear();
    IdRegistry::Reset();
  }
}

TEST_F(AnchorSceneFileTest, AnAnchorOfTypeZeroStaysApartAndIsNotReportedMissing) {
  std::string text = SavePairedScene();
  size_t type = text.find("\ttype = 6", text.find("\"Second\""));
  ASSERT_NE(type, std::string::npos);
  text.erase(type, text.find('\n', type) + 1 - type);
  Node* root = LoadText(text);
  ASSERT_NE(root, nullptr);
  auto* first = dynamic_cast<Anchor*>(root->FindByName("First"));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->IsAttached());
  EXPECT_TRUE(GetUnresolvedReferences().empty());
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "SceneFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/StringProperty.h"
#include "scene/SpriteFromImageFile.h"

namespace {

// A stand-in for the renderer's Sprite: a node with a "texture" text.
class FakeSprite : public Node {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
  const char* GetTexture() const { return texture.c_str(); }
  void SetTexture(const char* text) { texture = text ? text : ""; }
  std::string texture;
};
ClassType* FakeSprite::ClassRecord = nullptr;

class SpriteFromImageFileTest : public SceneTest {};

TEST_F(SpriteFromImageFileTest, WithoutASpriteClassNothingIsMade) {
  LogRecorder log;
  EXPECT_EQ(CreateSpriteFromImageFile("pictures/door.png"), nullptr);
  EXPECT_TRUE(log.Contains("no Sprite class"));
}

TEST_F(SpriteFromImageFileTest, ImageEndingsMakeASpriteShowingTheFile) {
  auto* type = new ClassType("Sprite", [] { return static_cast<Entity*>(new FakeSprite); }, &FakeSprite::ClassRecord);
  FakeSprite::ClassRecord = type;
  type->SetParent(Node::ClassRecord);
  type->AddProperty("texture:bmp", new StringProperty, Getter<&FakeSprite::GetTexture>,
                    Setter<&FakeSprite::SetTexture>);

  const struct {
    const char* path;
    bool made;
  } cases[] = {
      {"a.png", true}, {"dir/b.bmp", true}, {"c.dds", true}, {"d.PNG", false}, {"e.jpg", false},
      {"png", false},  {"", false},         {nullptr, false}, {"f.png.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(null)");
    Node* node = CreateSpriteFromImageFile(c.path);
    ASSERT_EQ(node != nullptr, c.made);
    if (!node) continue;
    EXPECT_EQ(node->GetClass(), type);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(static_cast<FakeSprite*>(node)->texture, c.path);
    node->Destroy();
  }
}

}  // namespace

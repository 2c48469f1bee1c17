// The convex collision command on a stand-in mock-up: a plain node with a
// display mesh saved as "box.mesh" in a temporary folder and an edit mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "collision/MeshVolumeFixture.h"
#include "editor/BoxUnions.h"
#include "editor/ConvexCollision.h"

namespace {

const std::vector<float> kUnitLines[3] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1}};
// An L of five unit cubes, the display mesh of every test.
const Solid kL = Voxels({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}}, kUnitLines);

class ConvexCollisionTest : public MeshVolumeFixture {
 protected:
  void SetUp() override {
    MeshVolumeFixture::SetUp();
    mockup = Keep(new Node);
    display = MakeMesh(kL.points, kL.triangles);
    display->Update();
    display->Rename(temp.Path("box.mesh").c_str(), "", true);
    edit = MakeMesh(kL.points, kL.triangles);
    edit->Update();
  }
  void TearDown() override {
    display.reset();
    edit.reset();
    MeshVolumeFixture::TearDown();
  }

  // A U of three columns: three pieces.
  void UseU() {
    const Solid u = Voxels({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}, kUnitLines);
    edit = MakeMesh(u.points, u.triangles);
    edit->Update();
  }
  ConvexCollisionSource Source() {
    ConvexCollisionSource source;
    source.node = mockup;
    source.displayMesh = display.get();
    source.editMesh = edit.get();
    return source;
  }
  std::vector<CollisionMesh*> Volumes() const {
    std::vector<CollisionMesh*> volumes;
    for (Node* child = mockup->GetFirstChild(); child; child = child->GetNextSibling())
      if (auto* volume = dynamic_cast<CollisionMesh*>(child)) volumes.push_back(volume);
    return volumes;
  }
  static std::string PieceName(int i) { return "box_" + std::to_string(i) + ".mesh"; }
  // On disk; resources are named relative to the folder.
  std::string PiecePath(int i) const { return temp.Path(PieceName(i)); }
  static std::string MeshPath(const CollisionMesh* volume) {
    return volume->GetMesh() ? volume->GetMesh()->GetPath() : std::string();
  }
  // The child meshes in the order of the files, from the files' paths.
  std::vector<std::string> MeshPaths() const {
    std::vector<std::string> paths;
    for (CollisionMesh* volume : Volumes()) paths.push_back(MeshPath(volume));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  Node* mockup = nullptr;
  MeshHandle display;
  MeshHandle edit;
};

TEST_F(ConvexCollisionTest, PiecesGiveNumberedFilesAndChildren) {
  UseU();  // box_0 to box_2
  const int count = BuildConvexCollision(Source(), true);
  ASSERT_EQ(count, 3);
  EXPECT_TRUE(LogHas("created " + std::to_string(count) + " convex pieces for collision"));
  std::vector<std::string> expected;
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(std::filesystem::exists(PiecePath(i))) << PiecePath(i);
    expected.push_back(PieceName(i));
  }
  EXPECT_FALSE(std::filesystem::exists(PiecePath(count)));
  ASSERT_EQ(int(Volumes().size()), count);
  EXPECT_EQ(MeshPaths(), expected);
  for (CollisionMesh* volume : Volumes()) {
    ASSERT_TRUE(volume->GetMesh());
    EXPECT_GT(volume->GetMesh()->GetTriangleCount(), 0);
  }
}

TEST_F(ConvexCollisionTest, TheHullAfterThePiecesReusesTheFirstChildAndDestroysTheOthers) {
  Node* other = new Node;
  other->SetParent(mockup);
  UseU();
  const int count = BuildConvexCollision(Source(), true);
  ASSERT_EQ(count, 3);
  CollisionMesh* first = Volumes().front();
  first->SetCollFlags(0x40);
  // The hull of the L: two surplus children go, collected before any is destroyed.
  edit = MakeMesh(kL.points, kL.triangles);
  edit->Update();
  EXPECT_EQ(BuildConvexCollision(Source(), false), 1);
  EXPECT_TRUE(LogHas("convex hull created for collision"));
  ASSERT_EQ(Volumes().size(), 1u);
  EXPECT_EQ(Volumes().front(), first);
  EXPECT_EQ(first->GetCollFlags(), 0x40u);
  // The first file now holds the hull: a prism over the pentagon around the
  // L's footprint, of area 9 - 2.
  EXPECT_EQ(MeshPath(first), PieceName(0));
  MeshHandle hull(new Mesh(PiecePath(0).c_str(), ""));
  EXPECT_NEAR(std::fabs(SignedVolume(*hull)), 7.0, 1e-5);
  EXPECT_EQ(hull->GetTriangleCount(), first->GetMesh()->GetTriangleCount());
  // Files of the earlier, larger run stay; the other child is left alone.
  EXPECT_TRUE(std::filesystem::exists(PiecePath(count - 1)));
  bool otherKept = false;
  for (Node* child = mockup->GetFirstChild(); child; child = child->GetNextSibling()) otherKept |= child == other;
  EXPECT_TRUE(otherKept);
}

TEST_F(ConvexCollisionTest, NewChildrenCopyTheFirstExistingOne) {
  auto* pattern = new CollisionMesh;
  pattern->SetParent(mockup);
  pattern->SetCollFlags(0x22);
  pattern->SetColor(0x123456);
  pattern->SetOpacity(0.5f);
  pattern->SetDensity(3.0f);
  pattern->SetRenderFlags(0x1234);
  pattern->SetFlags(NODE_LOCKED | NODE_HIGHLIGHTED | NODE_SELECTED, NODE_LOCKED | NODE_HIGHLIGHTED | NODE_SELECTED);
  const int count = BuildConvexCollision(Source(), true);
  ASSERT_GE(count, 2);
  const std::vector<CollisionMesh*> volumes = Volumes();
  ASSERT_EQ(int(volumes.size()), count);
  EXPECT_EQ(volumes.back(), pattern);  // the new ones went in front of it
  EXPECT_EQ(MeshPath(pattern), PieceName(0));
  for (CollisionMesh* volume : volumes) {
    EXPECT_EQ(volume->GetCollFlags(), 0x22u);
    EXPECT_EQ(volume->GetColor(), 0x123456u);
    EXPECT_EQ(volume->GetOpacity(), 0.5f);
    EXPECT_EQ(volume->GetDensity(), 3.0f);
    EXPECT_EQ(volume->GetRenderFlags(), 0x1234u);
    EXPECT_TRUE(volume->HasFlag(NODE_LOCKED) && volume->HasFlag(NODE_HIGHLIGHTED));
    // The selection is not copied.
    EXPECT_EQ(volume->HasFlag(NODE_SELECTED), volume == pattern);
  }
}

TEST_F(ConvexCollisionTest, WithoutAnExistingChildTheDefaultsStay) {
  const CollisionMesh defaults;
  ASSERT_GE(BuildConvexCollision(Source(), true), 2);
  for (CollisionMesh* volume : Volumes()) {
    EXPECT_EQ(volume->GetCollFlags(), defaults.GetCollFlags());
    EXPECT_EQ(volume->GetColor(), defaults.GetColor());
    EXPECT_EQ(volume->GetDensity(), defaults.GetDensity());
  }
}

// Nothing is made, and no child or file touched, when the save fails or the
// edit mesh has too few vertices for a hull.
TEST_F(ConvexCollisionTest, NothingIsTouchedWhenTheCommandCannotGoOn) {
  auto* existing = new CollisionMesh;
  existing->SetParent(mockup);
  ASSERT_EQ(BuildConvexCollision(Source(), false), 1);
  const std::string before = MeshPath(existing);

  ConvexCollisionSource unsaved = Source();
  unsaved.modified = true;
  int saves = 0;
  unsaved.save = [&saves]() -> Mesh* { return ++saves, nullptr; };
  EXPECT_EQ(BuildConvexCollision(unsaved, true), 0);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(LogHas("convex collision: the mesh was not saved; nothing made"));
  EXPECT_FALSE(std::filesystem::exists(PiecePath(1)));

  MeshHandle tiny = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
  ConvexCollisionSource small = Source();
  small.editMesh = tiny.get();
  EXPECT_EQ(BuildConvexCollision(small, false), 0);
  EXPECT_TRUE(LogHas("no convex hull: fewer than 3 vertices"));
  ASSERT_EQ(Volumes().size(), 1u);
  EXPECT_EQ(MeshPath(existing), before);

  ConvexCollisionSource noDisplay = Source();
  noDisplay.displayMesh = nullptr;
  EXPECT_EQ(BuildConvexCollision(noDisplay, true), 0);
  EXPECT_EQ(Volumes().size(), 1u);

  // A save that succeeds lets the command go on, naming the files after the
  // mesh the save answers.
  MeshHandle saved = MakeMesh(kL.points, kL.triangles);
  saved->Rename(temp.Path("saved.mesh").c_str(), "", true);
  unsaved.save = [&] { return ++saves, saved.get(); };
  EXPECT_EQ(BuildConvexCollision(unsaved, true), 2);
  EXPECT_TRUE(std::filesystem::exists(temp.Path("saved_1.mesh")));
}

}  // namespace

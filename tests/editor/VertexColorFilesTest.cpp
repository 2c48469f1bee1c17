// Vertex-colour light maps: the file's text, short and broken files, a
// thousand random colours through a file and back, failed writes, resizing
// the two forms, the light-map path of nodes in and out of branches, and a
// model saving and loading its light map through the seam.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/LogRecorder.h"
#include "core/Color.h"
#include "core/IdPath.h"
#include "core/IdRegistry.h"
#include "editor/VertexColorFiles.h"
#include "render/ModelFixture.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "scene/Branch.h"

namespace {

class VertexColorFilesTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    InstallEditorLightMaps();
  }
  void TearDown() override {
    delete stream;
    ModelFixture::TearDown();
  }
  void MakeStream(int count) {
    stream = GetRenderDevice()->CreateVertexBuffer();
    stream->Create(count, VERTEX_DIFFUSE, 0);
  }
  uint32_t Packed(int i) const { return stream->GetColor(i, 0); }

  DeviceVertexBuffer* stream = nullptr;
};

TEST_F(VertexColorFilesTest, WritesTheCountAndOnePackedColourPerLine) {
  MakeStream(2);
  VertexColours colours = {float4(1.0f, 0.5f, 0.0f, 1.0f), float4(0.0f, 0.0f, 0.0f, 0.0f)};
  ASSERT_TRUE(WriteVertexColors("maps/a.dat", stream, &colours));
  EXPECT_EQ(temp.Read("maps/a.dat"), "vertexcount = 2\n\tFFFF8000\n\t0\n");

  // Without floats the stream's own packed colours are written.
  stream->SetDiffuse(0, 0, 0x12AB00FF);
  stream->SetDiffuse(1, 0, 0x00000001);
  ASSERT_TRUE(WriteVertexColors("maps/b.dat", stream, nullptr));
  EXPECT_EQ(temp.Read("maps/b.dat"), "vertexcount = 2\n\t12AB00FF\n\t1\n");
}

TEST_F(VertexColorFilesTest, ReadFillsWhatTheFileLacksWithWhite) {
  struct Case {
    const char* text;
    int count;
    bool result;
    std::vector<uint32_t> expected;
    const char* logged;
  };
  const Case cases[] = {
      {"vertexcount = 3\n\tFF00FF00\n\t0\n\tffffff\n", 3, true, {0xFF00FF00, 0, 0xFFFFFF}, nullptr},
      // A file for fewer vertices than the mesh has.
      {"vertexcount = 2\n\tFF00FF00\n\t10\n", 4, false, {0xFF00FF00, 0x10, 0xFFFFFFFF, 0xFFFFFFFF}, nullptr},
      // A file for more vertices reads only the mesh's.
      {"vertexcount = 3\n\t1\n\t2\n\t3\n", 2, false, {1, 2}, nullptr},
      // A bad line stops the read: it and the rest become white.
      {"vertexcount = 4\n\tFF00FF00\n\tzz\n\t12\n\t13\n", 4, false, {0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
       "c.dat(3)"},
      {"vertexcount = 3\n\t1\n\t123456789\n\t3\n", 3, false, {1, 0xFFFFFFFF, 0xFFFFFFFF}, "c.dat(3)"},
      // A file that ends before its own count.
      {"vertexcount = 3\n\t7\n", 3, false, {7, 0xFFFFFFFF, 0xFFFFFFFF}, "c.dat(3)"},
      {"count = 2\n\t1\n\t2\n", 2, false, {0xFFFFFFFF, 0xFFFFFFFF}, "c.dat(1)"},
      {"vertexcount = -2\n", 2, false, {0xFFFFFFFF, 0xFFFFFFFF}, "c.dat(1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    temp.Write("maps/c.dat", c.text);
    LogRecorder log;
    delete stream;
    stream = nullptr;
    EXPECT_EQ(ReadVertexColors("maps/c.dat", stream, c.count), c.result);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->GetCount(), c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(Packed(i), c.expected[size_t(i)]) << "vertex " << i;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged));
    }
  }
}

TEST_F(VertexColorFilesTest, AMissingFileLeavesTheStreamAlone) {
  EXPECT_FALSE(ReadVertexColors("maps/none.dat", stream, 5));
  EXPECT_EQ(stream, nullptr);
}

TEST_F(VertexColorFilesTest, AThousandRandomColoursComeBackPacked) {
  const int n = 1000;
  MakeStream(n);
  std::mt19937 random(103);
  std::uniform_real_distribution<float> channel(-0.1f, 1.1f);
  VertexColours colours(n);
  for (float4& c : colours) c = float4(channel(random), channel(random), channel(random), channel(random));
  ASSERT_TRUE(WriteVertexColors("maps/round.dat", stream, &colours));

  DeviceVertexBuffer* read = nullptr;
  ASSERT_TRUE(ReadVertexColors("maps/round.dat", read, n));
  for (int i = 0; i < n; ++i) {
    const float4& c = colours[size_t(i)];
    ASSERT_EQ(read->GetColor(i, 0), PackVertexColour(c)) << "vertex " << i;
  }
  delete read;
}

TEST_F(VertexColorFilesTest, AFailedWriteIsReportedAndKeepsTheEarlierFile) {
  MakeStream(1);
  temp.Write("maps/keep.dat", "vertexcount = 1\n\tFF\n");
  temp.Write("blocker", "a file where a folder should be");
  LogRecorder log;
  EXPECT_FALSE(WriteVertexColors("blocker/x.dat", stream, nullptr));
  EXPECT_TRUE(log.Contains("blocker/x.dat"));
  EXPECT_EQ(temp.Read("maps/keep.dat"), "vertexcount = 1\n\tFF\n");
}

TEST_F(VertexColorFilesTest, ResizeKeepsAStreamThatIsLargeEnough) {
  MakeStream(4);
  for (int i = 0; i < 4; ++i) stream->SetDiffuse(i, 0, 0xFF000000u | uint32_t(i * 51));
  VertexColours colours;
  DeviceVertexBuffer* kept = stream;
  EXPECT_TRUE(ResizeVertexColors(colours, stream, 3));
  EXPECT_EQ(stream, kept);
  ASSERT_EQ(colours.size(), 3u);
  EXPECT_EQ(colours[2], ARGBToColor(0xFF000066));

  // A larger count replaces the stream and makes fresh floats.
  EXPECT_FALSE(ResizeVertexColors(colours, stream, 6));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetCount(), 6);
  EXPECT_EQ(colours.size(), 6u);

  InitVertexColors(colours, stream, 1.0f, 0.5f, 0.0f, 1.0f);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Packed(i), 0xFFFF8000u);
  EXPECT_EQ(colours[5], float4(1.0f, 0.5f, 0.0f, 1.0f));
}

class LightMapPathTest : public VertexColorFilesTest {
 protected:
  void SetUp() override {
    VertexColorFilesTest::SetUp();
    RegisterBranchClass();
  }
  Branch* AddBranch(const char* name, const char* file, Node* parent) {
    auto* branch = static_cast<Branch*>(Branch::ClassRecord->CreateInstance());
    branch->SetName(name);
    if (file) branch->SetBranchFile(file);
    branch->AttachAsLastChild(parent);
    return branch;
  }
  Node* AddNode(Node* parent) {
    auto* node = new Node;
    node->AttachAsLastChild(parent);
    return node;
  }
  static std::string Number(Node* node) { return std::to_string(IdNumber(node->GetId())); }
  // The node's id path from the root's id system as text ("" when it has none).
  static std::string IdText(Node* node) {
    IdPath idPath;
    char text[IdPath::kTextCapacity];
    if (!idPath.FromId(node->GetId(), 0)) return "";
    idPath.ToText(text, sizeof text);
    return text;
  }
};

TEST_F(LightMapPathTest, ANodeOfTheScenesIdSystemUsesScene) {
  Node* node = AddNode(root);
  ASSERT_EQ(IdSystemOf(node->GetId()), 0);
  EXPECT_EQ(GetLightMapPath(node, "dat"), "zentrobe/maps/scene/" + Number(node) + ".dat");
  EXPECT_EQ(GetLightMapPath(node, "bmp"), "zentrobe/maps/scene/" + Number(node) + ".bmp");
}

TEST_F(LightMapPathTest, OneBranchGivesItsFileNameMadeSafe) {
  struct Case {
    const char* file;
    const char* folder;
  };
  const Case cases[] = {
      {"props/door.branch", "props/door.branch"},
      {"../../x", "_/_/x"},
      {"/etc/passwd", "_etc/passwd"},
      {"c:\\games\\..\\y.branch", "c_/games/_/y.branch"},
      {"a/..b/..", "a/..b/_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Branch* branch = AddBranch("door", c.file, root);
    Node* node = AddNode(branch);
    const std::string path = GetLightMapPath(node, "dat");
    EXPECT_EQ(path, std::string("zentrobe/maps/") + c.folder + "/" + Number(node) + ".dat");
  }
}

TEST_F(LightMapPathTest, ABranchWithoutFileGivesItsOwnName) {
  Branch* branch = AddBranch("gate", nullptr, root);
  Node* node = AddNode(branch);
  EXPECT_EQ(GetLightMapPath(node, "dat"), "zentrobe/maps/gate/" + Number(node) + ".dat");
}

TEST_F(LightMapPathTest, NestedBranchesGiveSceneOrTheIdPath) {
  Branch* outer = AddBranch("outer", nullptr, root);
  Branch* inner = AddBranch("inner", nullptr, outer);
  Node* node = AddNode(inner);
  const std::string path = GetLightMapPath(node, "dat");
  const std::string name = IdSystemOf(node->GetId()) == 0 ? "scene" : IdText(node);
  EXPECT_EQ(path, "zentrobe/maps/" + name + "/" + Number(node) + ".dat");
  EXPECT_EQ(path.find("inner"), std::string::npos);
  EXPECT_EQ(path.find("outer"), std::string::npos);
}

TEST_F(LightMapPathTest, ANodeInAnotherIdSystemWithoutBranchUsesItsIdPath) {
  Node* owner = AddNode(root);
  Node* node = AddNode(owner);
  const int system = IdRegistry::AllocateIdSystem(owner);
  ASSERT_GT(system, 0);
  node->SetId(MakeObjectId(system, 9));
  const std::string text = IdText(node);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text, std::to_string(IdNumber(owner->GetId())) + ".9");
  EXPECT_EQ(GetLightMapPath(node, "dat"), "zentrobe/maps/" + text + "/9.dat");
}

TEST_F(VertexColorFilesTest, AModelSavesAndLoadsItsLightMapThroughTheSeam) {
  WriteBoxMesh("box.mesh");
  Model* model = AddModel("box.mesh");
  model->SetBrightness(1.5f);
  model->CreateLightMap(nullptr);
  model->SaveLightMap(nullptr);
  const std::string path = GetLightMapPath(model, "dat");
  ASSERT_FALSE(path.empty());
  const std::string text = temp.Read(path);
  EXPECT_EQ(text.substr(0, 18), "vertexcount = 24\n\t");
  EXPECT_NE(text.find("\tFF808080\n"), std::string::npos);

  // Off drops the colours, on reads them back from the file.
  model->SetVcc(0);
  LogRecorder log;
  model->SetVcc(1);
  EXPECT_FALSE(log.Contains("Missing vertex color file"));
  ASSERT_NE(model->GetVertexColourBuffer(), nullptr);
  EXPECT_EQ(model->GetVertexColourBuffer()->GetColor(23, 0), 0xFF808080u);
}

}  // namespace

// Wavefront OBJ files as meshes: statements and their conventions (z negated, v
// flipped), the corner forms and the sharing of equal corners, fans, whole
// numbers with signed exponents, relative corners, faults counted once a file,
// and an exporter-style file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshFixture.h"
#include "render/MeshObjFile.h"
#include "render/MeshTextFile.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// Loads OBJ text through a real file in the fixture's temporary folder, and reads meshes back as
// vectors so that a whole result compares in one expectation.
class MeshObjFileTest : public MeshFixture {
 protected:
  // Each call overwrites the same model.obj and ignores LoadMesh's result; the tests judge the
  // load only by the mesh it leaves.
  MeshHandle Load(const std::string& text) {
    temp.Write("model.obj", text);
    MeshHandle mesh(new Mesh("", ""));
    LoadMesh(*mesh, temp.Path("model.obj").c_str());
    return mesh;
  }
  static std::vector<int3> Triangles(Mesh& mesh) {
    std::vector<int3> triangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) triangles.push_back(mesh.GetTriangle(t));
    return triangles;
  }
  static std::vector<float3> Points(Mesh& mesh) {
    std::vector<float3> points;
    for (int i = 0; i < mesh.GetVertexCount(); ++i) points.push_back(mesh.GetVertexPoint(i));
    return points;
  }
  // Counts log lines that contain the text, so a fault reported on two lines counts twice; the
  // tests that expect 1 rely on this to show a fault is summed once per file.
  int Warnings(const std::string& part) const {
    int count = 0;
    for (const LogRecorder::Line& line : log.Lines()) count += line.text.find(part) != std::string::npos;
    return count;
  }
};

// Four v lines; the fourth, point (10, 11, 12), serves the fan and the corners numbered 4.
const char kThreePoints[] = "v 1 2 3\nv 4 5 6\nv 7 8 9\nv 10 11 12\n";
// The third texture coordinate carries a third number, which the loader reads past: the first case
// expects (1, 0) for it.
const char kUvsAndNormals[] =
    "vt 0.25 0.75\nvt 0.5 0\nvt 1 1 0\nvt 0 0.5\n"
    "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 0 -1 0\n";

// The expectations show the conventions: z is negated on points and normals, and v becomes 1 - v.
// So "vt 0.25 0.75" reads (0.25, 0.25) and "vn 0 0 1" reads (0, 0, -1). A bare p corner also takes
// texture coordinate p and normal p, a p/t corner takes normal p, and a corner without a texture
// coordinate gets (0, 1), the flipped zero.
TEST_F(MeshObjFileTest, StatementsAndCornerForms) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<float3> points;
    std::vector<float2> uvs;
    std::vector<float3> normals;
    std::vector<int3> triangles;
  };
  const Case cases[] = {
      {"p: texture coordinate and normal p",
       std::string(kThreePoints) + kUvsAndNormals + "f 1 2 3\n",
       {{1, 2, -3}, {4, 5, -6}, {7, 8, -9}},
       {{0.25f, 0.25f}, {0.5f, 1}, {1, 0}},
       {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}}},
      {"p/t: normal p",
       std::string(kThreePoints) + kUvsAndNormals + "f 1/4 2/3 3/1\n",
       {{1, 2, -3}, {4, 5, -6}, {7, 8, -9}},
       {{0, 0.5f}, {1, 0}, {0.25f, 0.25f}},
       {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}}},
      {"p//n: no texture coordinate",
       std::string(kThreePoints) + kUvsAndNormals + "f 1//4 2//3 3//2\n",
       {{1, 2, -3}, {4, 5, -6}, {7, 8, -9}},
       {{0, 1}, {0, 1}, {0, 1}},
       {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}},
       {{0, 1, 2}}},
      {"p/t/n with blanks around the slashes",
       std::string(kThreePoints) + kUvsAndNormals + "f 3/2/1 2 / 2 / 2 1/ 3/3\n",
       {{7, 8, -9}, {4, 5, -6}, {1, 2, -3}},
       {{0.5f, 1}, {0.5f, 1}, {1, 0}},
       {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}}},
      {"a fan with the file's winding",
       std::string(kThreePoints) + "f 1 2 3 4\n",
       {{1, 2, -3}, {4, 5, -6}, {7, 8, -9}, {10, 11, -12}},
       {},
       {},
       {{0, 1, 2}, {0, 2, 3}}},
      {"words without regard to case",
       "V 1 2 3\nv 0 0 0\nVN 0 0 -1\nvT 0 1\nF 1/1/1 2/1/1 1/1/1\n",
       {{1, 2, -3}, {0, 0, 0}},
       {{0, 0}, {0, 0}},
       {{0, 0, 1}, {0, 0, 1}},
       {{0, 1, 0}}},
      {"whole numbers with signed exponents",
       "v 1e-3 2.5E+2 -3e0\nv -1.5e-1 .5 +2\nv - 4 0 0\nf 1 2 3\n",
       {{0.001f, 250, 3}, {-0.15f, 0.5f, -2}, {-4, 0, 0}},
       {},
       {},
       {{0, 1, 2}}},
  };
  // With blanks the corners still read 3/2/1, 2/2/2 and 1/3/3, so vertex 0 is point 3 with texture
  // coordinate 2 and normal 1. In the case-insensitive case, 1/1/1 appears twice and both uses
  // become vertex 0, giving (0, 1, 0).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshHandle mesh = Load(c.text);
    // Every load yields positions, normals and one texture set, even from a file without vt or vn
    // lines.
    ASSERT_EQ(mesh->GetVertexBuffer()->GetFormat(), uint32_t(VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1));
    EXPECT_EQ(Points(*mesh), c.points);
    for (size_t i = 0; i < c.uvs.size(); ++i) EXPECT_EQ(mesh->GetVertexUV(int(i)), c.uvs[i]) << i;
    for (size_t i = 0; i < c.normals.size(); ++i) EXPECT_EQ(mesh->GetVertexNormal(int(i)), c.normals[i]) << i;
    EXPECT_EQ(Triangles(*mesh), c.triangles);
    EXPECT_TRUE(Checks().empty());
  }
}

// Corners are shared only when all three numbers match. 1/2/1 has point 1 but texture coordinate
// 2, so it becomes a fifth vertex, vertex 4, with uv (0.5, 1): the flipped "vt 0.5 0".
TEST_F(MeshObjFileTest, EqualCornersShareOneVertex) {
  MeshHandle mesh = Load(std::string(kThreePoints) + kUvsAndNormals +
                         "f 1/1/1 2/2/2 3/3/3\n"
                         "f 1/1/1 3/3/3 4/4/4\n"
                         "f 1/2/1 4/4/4 2/2/2\n");
  // 1/1/1, 2/2/2, 3/3/3, 4/4/4 and 1/2/1, in order of first use.
  EXPECT_EQ(mesh->GetVertexCount(), 5);
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}, {0, 2, 3}, {4, 3, 1}}));
  EXPECT_EQ(mesh->GetVertexPoint(4), float3(1, 2, -3));
  EXPECT_EQ(mesh->GetVertexUV(4), float2(0.5f, 1));
  // The load ends with the flags of an Update and no change bit, and sends its change event
  // exactly once.
  EXPECT_EQ(mesh->GetFlags(), uint32_t(MESH_FACE_NORMALS | MESH_BOUNDING_SPHERE | MESH_BOUNDING_BOX));
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 1);
}

// Negative numbers count back from the elements read so far, not from the file's totals. In the
// first face, -3 is point 1 and texture -1 is coordinate 2. After "v 4 0 0", -1 is point 4. "1/2"
// makes a new vertex 4 at point 1, since no earlier corner paired point 1 with texture coordinate
// 2.
TEST_F(MeshObjFileTest, RelativeCornersCountBackFromTheLastElementReadSoFar) {
  MeshHandle mesh = Load(
      "v 1 0 0\nv 2 0 0\nv 3 0 0\nvt 0 0\nvt 1 1\n"
      "f -3/-2 -2/-1 -1/-1\n"
      "v 4 0 0\n"
      "f -1/-1 1/2 -2/-1\n");
  // In the second face -1 is point 4, and -2/-1 is 3/2, the first face's -1/-1.
  EXPECT_EQ(Points(*mesh), (std::vector<float3>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}, {3, 4, 2}}));
  // Texture coordinates 1 and 2 are (0, 0) and (1, 1); flipping v gives these.
  EXPECT_EQ(mesh->GetVertexUV(0), float2(0, 1));
  EXPECT_EQ(mesh->GetVertexUV(1), float2(1, 0));
  EXPECT_EQ(Warnings("name no element"), 0);
}

// Each usage bit says that one axis stayed within the unit range, and the mesh flag is set when
// either axis did not. In the third case "vt 0 -0.5" flips to v = 1.5, so the V bit goes and only
// the U bit stays.
TEST_F(MeshObjFileTest, UnitRangeMarks) {
  struct Case {
    const char* uvs;
    uint32_t usage;
    bool outside;
  };
  const Case cases[] = {
      {"vt 0 0\nvt 1 1\nvt 0.5 0.5\n", kMeshUsageUInsideUnit | kMeshUsageVInsideUnit, false},
      {"vt 1.5 0\nvt 1 1\nvt 0.5 0.5\n", kMeshUsageVInsideUnit, true},
      {"vt 0 -0.5\nvt 1 1\nvt 0.5 0.5\n", kMeshUsageUInsideUnit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uvs);
    MeshHandle mesh = Load(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\n") + c.uvs + "f 1/1 2/2 3/3\n");
    EXPECT_EQ(mesh->GetVertexBuffer()->TestUsage(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit), c.usage);
    EXPECT_EQ((mesh->GetFlags() & MESH_UV_OUTSIDE_UNIT) != 0, c.outside);
  }
}

// The two short faces are dropped outright. Corner 2/9/2 becomes vertex 1 with the zero texture
// coordinate, flipped to (0, 1), and 7//1 becomes vertex 2 at the origin. In "f 1 0 2", corner 1
// reads as 1/1/1 and reuses vertex 0, and 0 becomes vertex 3 at the origin. Corner 2 reads as
// 2/2/2, which differs from 2/9/2, so it is new vertex 4: hence (0, 3, 4).
TEST_F(MeshObjFileTest, FaultsReadAsZeroAndAreCountedOnceAFile) {
  MeshHandle mesh = Load(
      "v 1 1 1\nv 2 2 2\nv 3 3 3\nvt 0 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\n"
      "f 1 2\n"               // two corners: skipped
      "f 1/1/1 2/9/2 7//1\n"  // texture coordinate 9 and position 7 do not exist
      "f 3\n"
      "f 1 0 2\n");  // position 0 does not exist
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}, {0, 3, 4}}));
  EXPECT_EQ(mesh->GetVertexPoint(2), float3(0, 0, 0));
  EXPECT_EQ(mesh->GetVertexPoint(3), float3(0, 0, 0));
  EXPECT_EQ(mesh->GetVertexUV(1), float2(0, 1));
  // Texture coordinate 9, position 7 and position 0; the texture coordinate a
  // p//n corner leaves out is no fault.
  EXPECT_EQ(Warnings("Warning: OBJ file '" + temp.Path("model.obj") + "': 2 faces of fewer than three corners skipped"),
            1);
  // On failure the message lists the whole log, to show what the loader reported instead.
  EXPECT_EQ(Warnings("': 3 corner numbers name no element and read as zero"), 1) << [&] {
    std::string all;
    for (const LogRecorder::Line& line : log.Lines()) all += line.text + "\n";
    return all;
  }();
}

// Carriage returns, comments, object, group, material, smoothing, vp and l lines, and a fourth v
// coordinate must all be passed over without a warning. The quad's corners 1, 3, 4 and 2 become
// vertices 0 to 3 in order of first use, each with z negated.
TEST_F(MeshObjFileTest, ExporterStyleFile) {
  MeshHandle mesh = Load(
      "# exported model\r\n"
      "mtllib model.mtl\r\n"
      "o Cube\r\n"
      "v 1.000000 1.000000 -1.000000\r\n"
      "v 1.000000 -1.000000 -1.000000\r\n"
      "v 1.000000 1.000000 1.000000\r\n"
      "v 1.000000 -1.000000 1.000000 1.0\r\n"
      "vt 0.625000 0.500000\r\n"
      "vt 0.875000 0.500000\r\n"
      "vt 0.875000 0.750000\r\n"
      "vt 0.625000 0.750000\r\n"
      "vn 1.0000 0.0000 0.0000\r\n"
      "vp 0.5 0.5\r\n"
      "g side\r\n"
      "usemtl Material\r\n"
      "s off\r\n"
      "f 1/1/1 3/2/1 4/3/1 2/4/1 # a quad\r\n"
      "l 1 2\r\n");
  EXPECT_EQ(Points(*mesh), (std::vector<float3>{{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}));
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 2}, {0, 2, 3}}));
  // Vertex 2 is corner 4/3/1, so its texture coordinate is "vt 0.875 0.75" with v flipped to 0.25.
  EXPECT_EQ(mesh->GetVertexUV(2), float2(0.875f, 0.25f));
  EXPECT_EQ(mesh->GetVertexNormal(3), float3(1, 0, 0));
  EXPECT_EQ(mesh->GetTriangleNormal(0), float3(1, 0, 0));  // outwards, like the vertex normals
  EXPECT_EQ(Warnings("Warning"), 0);
  EXPECT_TRUE(Checks().empty());
}

// Every prefix of a file, cut anywhere (inside numbers, between a slash and its
// number): nothing crashes and every triangle names vertices of the mesh.
TEST_F(MeshObjFileTest, EveryPrefixLoadsWithValidTriangles) {
  const std::string text =
      "v 1 1 -1\nv 1 -1 -1.5e-1\nv 1 1 1\nv -1 -1 1\nvt 0.5 0.5\nvt 1 0\nvn 0 1 0\n"
      "f 1/1/1 2/2/1 3/1/1 4/2/1\nf -1//-1 -2//1 -3//1\nf 4/2 3/1 2/2\n";
  // Lengths run up to the full size inclusive, so both the empty file and the whole file are
  // loaded.
  for (size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    MeshHandle mesh = Load(text.substr(0, length));
    EXPECT_TRUE(mesh->ValidateTriangles());
    EXPECT_LE(mesh->GetTriangleCount(), 5);
  }
  // Cut files may leave faults in the log, but the validity reports stay empty across every
  // prefix.
  EXPECT_TRUE(Checks().empty());
}

// A file much larger than the loader's read buffer: statements cut by every
// block boundary, a comment and a face line longer than the buffer itself, blank
// runs that overstate the corners, and a last line without its line feed.
TEST_F(MeshObjFileTest, LargeFileReadInBlocks) {
  // Point i is written as (i, 2i, -i), so after z is negated the expected point is (i, 2i, i).
  constexpr int kPoints = 30000;
  std::string text;
  for (int i = 0; i < kPoints; ++i)
    text += "v " + std::to_string(i) + " " + std::to_string(2 * i) + " -" + std::to_string(i) + "\n";
  text += "# " + std::string(200000, 'x') + "\n";
  text += "f 1" + std::string(150000, ' ') + "2\t \t3\n";
  // Faces for k = 1 to 9998 name points 3k+1 to 3k+3 and become triangle k. The long-blank face is
  // triangle 0, and the closing relative face, points 29998 to 30000, is triangle 9999: 10000
  // triangles in all.
  for (int k = 1; k < kPoints / 3 - 1; ++k)
    text += "f " + std::to_string(3 * k + 1) + " " + std::to_string(3 * k + 2) + "    " + std::to_string(3 * k + 3) + "\n";
  text += "f -3 -2 -1";
  MeshHandle mesh = Load(text);
  // Each point is used by exactly one corner, so nothing is shared and the vertex count equals the
  // point count.
  ASSERT_EQ(mesh->GetVertexCount(), kPoints);
  ASSERT_EQ(mesh->GetTriangleCount(), kPoints / 3);
  for (int i = 0; i < kPoints; ++i) ASSERT_EQ(mesh->GetVertexPoint(i), float3(float(i), float(2 * i), float(i))) << i;
  for (int t = 0; t < kPoints / 3; ++t) ASSERT_EQ(mesh->GetTriangle(t), int3(3 * t, 3 * t + 1, 3 * t + 2)) << t;
  EXPECT_EQ(Warnings("Warning"), 0);
  EXPECT_TRUE(Checks().empty());
}

// Even an empty load sends its change event once. A missing file makes LoadMeshObj return false
// and log that the file cannot be read.
TEST_F(MeshObjFileTest, EmptyAndMissingFiles) {
  MeshHandle empty = Load("# nothing\n");
  EXPECT_EQ(empty->GetVertexCount(), 0);
  EXPECT_EQ(empty->GetTriangleCount(), 0);
  EXPECT_EQ(CountEvents("resourcechanged", empty.get()), 1);
  MeshHandle mesh(new Mesh("", ""));
  EXPECT_FALSE(LoadMeshObj(*mesh, temp.Path("none.obj").c_str()));
  EXPECT_TRUE(LogHas("cannot be read"));
}

// Each call reads one number from the cursor and moves it on. A sign may stand apart from its
// digits across blanks, and a number may start with a point or carry a signed exponent. The "3"
// case shows that reads past the end give 0.
TEST(ObjNumberTest, ReadSignedFloatTakesWholeNumbers) {
  struct Case {
    const char* text;
    std::vector<float> values;
  };
  const Case cases[] = {
      {"1e-3 2.5E+2 -7", {0.001f, 250, -7}},
      {" - 4\t+1.5 .25", {-4, 1.5f, 0.25f}},
      {"3", {3, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The cursor spans the text without its terminating zero.
    ObjLineCursor cursor{c.text, c.text + std::char_traits<char>::length(c.text)};
    for (float expected : c.values) EXPECT_EQ(ReadSignedFloat(cursor), expected);
  }
}

}  // namespace

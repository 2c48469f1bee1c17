// The text mesh format: the writer's exact text, round trips, the reader's
// variants (blanks, format words in any order, strips, colours, weights, the
// unit-range marks), its refusals of broken and hostile files, and LoadMesh's
// choice by extension.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "MeshFixture.h"
#include "core/MemoryReader.h"
#include "core/NumberParsers.h"
#include "core/Tokenizer.h"
#include "render/MeshTextFile.h"
#include "render/MeshTextNumbers.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

class MeshTextFileTest : public MeshFixture {
 protected:
  // A mesh loaded from text written to name.
  MeshHandle Load(const std::string& name, const std::string& text) {
    temp.Write(name, text);
    MeshHandle mesh(new Mesh("", ""));
    LoadMesh(*mesh, temp.Path(name).c_str());
    return mesh;
  }
  static std::vector<int3> Triangles(Mesh& mesh) {
    std::vector<int3> triangles;
    for (int t = 0; t < mesh.GetTriangleCount(); ++t) triangles.push_back(mesh.GetTriangle(t));
    return triangles;
  }
  // Two triangles over four vertices with distinct normals and uvs.
  MeshHandle Square() {
    MeshHandle mesh =
        MakeMesh({{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 2.25f, 0}, {0, 2.25f, -0.125f}}, {{0, 1, 2}, {0, 2, 3}});
    for (int i = 0; i < 4; ++i) {
      mesh->SetVertexNormal(i, {0, float(i) * 0.25f, -1});
      mesh->SetVertexUV(i, {float(i) * 0.5f, 1.0f - float(i) * 0.125f});
    }
    mesh->Update();
    return mesh;
  }
};

const char kSquareText[] =
    "vertexcount=4\n"
    "indexcount=6\n"
    "vertexformat=(point,normal,uv)\n"
    "indexformat=trianglelist\n"
    "points=4\n"
    "\t0.000000 0.000000 0.000000\n"
    "\t1.500000 0.000000 0.000000\n"
    "\t1.500000 2.250000 0.000000\n"
    "\t0.000000 2.250000 -0.125000\n"
    "normals=4\n"
    "\t0.000000 0.000000 -1.000000\n"
    "\t0.000000 0.250000 -1.000000\n"
    "\t0.000000 0.500000 -1.000000\n"
    "\t0.000000 0.750000 -1.000000\n"
    "uvs=4\n"
    "\t0.000000 1.000000\n"
    "\t0.500000 0.875000\n"
    "\t1.000000 0.750000\n"
    "\t1.500000 0.625000\n"
    "triangles=2\n"
    "\t0 1 2\n"
    "\t0 2 3\n";

TEST_F(MeshTextFileTest, WriterTextWithoutAndWithFlags) {
  MeshHandle mesh = Square();
  ASSERT_TRUE(mesh->SaveAs(temp.Path("square.mesh").c_str()));
  EXPECT_EQ(temp.Read("square.mesh"), kSquareText);

  mesh->SetTriangleFlag(1, 1);
  ASSERT_TRUE(SaveMeshText(*mesh, temp.Path("flagged.mesh").c_str()));
  std::string flagged = kSquareText;
  flagged.replace(flagged.find("indexformat=trianglelist\n"), 25, "indexformat=trianglelist,triangleflags\n");
  flagged += "flags=2\n\t0\n\t1\n";
  EXPECT_EQ(temp.Read("flagged.mesh"), flagged);
}

TEST_F(MeshTextFileTest, WriterWritesAllThreeBlocksWhateverTheFormat) {
  MeshHandle mesh = MakeMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}}, VERTEX_POS);
  ASSERT_TRUE(SaveMeshText(*mesh, temp.Path("bare.mesh").c_str()));
  EXPECT_EQ(temp.Read("bare.mesh"),
            "vertexcount=3\nindexcount=3\nvertexformat=(point,normal,uv)\nindexformat=trianglelist\n"
            "points=3\n\t1.000000 2.000000 3.000000\n\t4.000000 5.000000 6.000000\n\t7.000000 8.000000 9.000000\n"
            "normals=3\n\t0.000000 0.000000 0.000000\n\t0.000000 0.000000 0.000000\n\t0.000000 0.000000 0.000000\n"
            "uvs=3\n\t0.000000 0.000000\n\t0.000000 0.000000\n\t0.000000 0.000000\n"
            "triangles=1\n\t0 1 2\n");
}

TEST_F(MeshTextFileTest, RoundTripKeepsSixDecimalsAndOrdersByFlag) {
  MeshHandle mesh = MakeMesh({{0.1234567f, -7.000001f, 1e-7f}, {100000.5f, 2, 3}, {4, 5, 6}, {-1, -2, -3}},
                             {{0, 1, 2}, {1, 2, 3}, {3, 2, 0}});
  for (int i = 0; i < 4; ++i) {
    mesh->SetVertexNormal(i, {0.333333f * float(i), 1, 0});
    mesh->SetVertexUV(i, {0.1f * float(i), 0.9f});
  }
  mesh->SetTriangleFlag(0, 2);
  mesh->SetTriangleFlag(2, 1);
  ASSERT_TRUE(mesh->SaveAs(temp.Path("round.mesh").c_str()));
  MeshHandle back(GetMeshResource("round.mesh", ""));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetState(), uint32_t(RESOURCE_LOADED));
  ASSERT_EQ(back->GetVertexCount(), 4);
  EXPECT_EQ(back->GetVertexBuffer()->GetFormat(), uint32_t(VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (auto [read, written] : {std::pair{back->GetVertexPoint(i), mesh->GetVertexPoint(i)},
                                 std::pair{back->GetVertexNormal(i), mesh->GetVertexNormal(i)}}) {
      EXPECT_NEAR(read.x, written.x, 5e-7);
      EXPECT_NEAR(read.y, written.y, 5e-7);
      EXPECT_NEAR(read.z, written.z, 5e-7);
    }
    EXPECT_NEAR(back->GetVertexUV(i).x, mesh->GetVertexUV(i).x, 5e-7);
    EXPECT_NEAR(back->GetVertexUV(i).y, mesh->GetVertexUV(i).y, 5e-7);
  }
  // Flags 2, 0, 1 come back as 0, 1, 2, with the group table.
  EXPECT_EQ(Triangles(*back), (std::vector<int3>{{1, 2, 3}, {3, 2, 0}, {0, 1, 2}}));
  EXPECT_EQ(back->GetTriangleFlag(0), 0);
  EXPECT_EQ(back->GetTriangleFlag(2), 2);
  EXPECT_EQ(back->GetIndexBuffer()->GetGroupCount(), 3);
  EXPECT_EQ(back->GetFlags(), uint32_t(MESH_FACE_NORMALS | MESH_BOUNDING_SPHERE | MESH_BOUNDING_BOX));
  EXPECT_EQ(CountEvents("resourcechanged", back.get()), 1);
}

TEST_F(MeshTextFileTest, AMeshOfPointsWithoutTrianglesReadsBack) {
  MeshHandle mesh = MakeMesh({{1, 2, 3}, {4, 5, 6}}, {});
  ASSERT_EQ(mesh->GetTriangleCount(), 0);
  ASSERT_TRUE(mesh->SaveAs(temp.Path("points.mesh").c_str()));
  EXPECT_NE(temp.Read("points.mesh").find("indexcount=0\n"), std::string::npos);
  EXPECT_NE(temp.Read("points.mesh").find("triangles=0\n"), std::string::npos);
  MeshHandle back(GetMeshResource("points.mesh", ""));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetState(), uint32_t(RESOURCE_LOADED));
  ASSERT_EQ(back->GetVertexCount(), 2);
  EXPECT_EQ(back->GetTriangleCount(), 0);
  EXPECT_EQ(back->GetVertexPoint(1).y, 5.0f);
  EXPECT_TRUE(Checks().empty());
  // A strip of no index is a mesh of points too.
  MeshHandle strip = Load("strip.mesh", "vertexcount=1\nindexcount=0\nvertexformat=point\nindexformat=trianglestrip\n"
                                        "points=1\n1 1 1\ntriangles=0\n");
  EXPECT_EQ(strip->GetVertexCount(), 1);
  EXPECT_EQ(strip->GetTriangleCount(), 0);
}

TEST_F(MeshTextFileTest, ReaderVariants) {
  struct Case {
    const char* what;
    std::string text;
    int vertices;
    uint32_t format;
    std::vector<float3> points;
    std::vector<float2> uvs;
    std::vector<int3> triangles;
  };
  const Case cases[] = {
      {"blanks around the sign",
       "vertexcount = 12\nindexcount =3\nvertexformat = point\nindexformat= trianglelist\n"
       "points = 1\n\t1 2 3\ntriangles = 1\n0 1 11\n",
       12,
       VERTEX_POS,
       {{1, 2, 3}},
       {},
       {{0, 1, 11}}},
      {"format words in any order",
       "vertexcount=2\nindexcount=3\nvertexformat=(uv,point)\nindexformat=trianglelist\n"
       "points=2\n\t1 0 0\n\t0 1 0\nuvs=2\n\t0.5 0.25\n\t1 1\ntriangles=1\n\t1 0 1\n",
       2,
       VERTEX_POS | VERTEX_UV1,
       {{1, 0, 0}, {0, 1, 0}},
       {{0.5f, 0.25f}, {1, 1}},
       {{1, 0, 1}}},
      {"a strip",
       "vertexcount=5\nindexcount=5\nvertexformat=point\nindexformat=trianglestrip\npoints=0\n"
       "triangles=5\n0\n1\n2\n3\n4\n",
       5,
       VERTEX_POS,
       {},
       {},
       {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}}},
      {"names are not compared",
       "a=3\nb=3\nc=point\nd=x\ne=3\n1 1 1\n2 2 2\n3 3 3\nf=1\n2 1 0\n",
       3,
       VERTEX_POS,
       {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}},
       {},
       {{2, 1, 0}}},
      // Pieces are cut at every blank, so a second blank or a leading one makes
      // an empty piece (0); each piece reads as atof and atoi read it.
      {"empty pieces and junk read as atof does",
       "vertexcount=3\nindexcount=3\nvertexformat=point\nindexformat=trianglelist\npoints=3\n"
       "\t1  2 3\n+1.5e1 0x10 -.5junk\n 4 5 6\ntriangles=1\n 1 +0 1x\n",
       3,
       VERTEX_POS,
       {{1, 0, 2}, {15, 16, -0.5f}, {0, 4, 5}},
       {},
       {{0, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshHandle mesh = Load("variant.mesh", c.text);
    EXPECT_TRUE(Checks().empty()) << Checks().front();
    ASSERT_EQ(mesh->GetVertexCount(), c.vertices);
    EXPECT_EQ(mesh->GetVertexBuffer()->GetFormat(), c.format);
    for (size_t i = 0; i < c.points.size(); ++i) EXPECT_EQ(mesh->GetVertexPoint(int(i)), c.points[i]) << i;
    for (size_t i = 0; i < c.uvs.size(); ++i) EXPECT_EQ(mesh->GetVertexUV(int(i)), c.uvs[i]) << i;
    EXPECT_EQ(Triangles(*mesh), c.triangles);
  }
}

TEST_F(MeshTextFileTest, ExtraLinesOfABlockAreReportedAndSkipped) {
  MeshHandle mesh = Load("extra.mesh",
                         "vertexcount=2\nindexcount=3\nvertexformat=(point)\nindexformat=trianglelist\n"
                         "points=4\n1 1 1\n2 2 2\n3 3 3\n4 4 4\ntriangles=2\n0 1 1\n1 0 0\n");
  EXPECT_EQ(Checks(),
            (std::vector<std::string>{"Invalid vertex entry 2", "Invalid vertex entry 3", "Invalid triangle entry 1"}));
  EXPECT_EQ(mesh->GetVertexPoint(1), float3(2, 2, 2));
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 1}}));
}

TEST_F(MeshTextFileTest, ColoursWeightsAndTheUnitRangeMarks) {
  struct Case {
    const char* uvLines;
    uint32_t usage;
    bool outsideFlag;
  };
  const Case cases[] = {
      {"0 0\n1 1\n", kMeshUsageUInsideUnit | kMeshUsageVInsideUnit, false},
      {"-0.5 0\n1 1\n", kMeshUsageVInsideUnit, true},
      {"0 0\n1 1.25\n", kMeshUsageUInsideUnit, true},
      {"2 2\n1 1\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uvLines);
    MeshHandle mesh = Load("coloured.mesh", std::string("vertexcount=2\nindexcount=3\n"
                                                        "vertexformat=(point,uv,color,weights)\nindexformat=list\n"
                                                        "points=2\n0 0 0\n1 1 1\nuvs=2\n") +
                                                c.uvLines +
                                                "colors=2\n-16711936\n255\nweights=2\n0.5 3 0.5 4\n1 0\n"
                                                "triangles=1\n0 1 0\n");
    EXPECT_TRUE(Checks().empty());
    DeviceVertexBuffer* vertices = mesh->GetVertexBuffer();
    EXPECT_EQ(vertices->GetFormat(), uint32_t(VERTEX_POS | VERTEX_UV1 | VERTEX_DIFFUSE | VERTEX_WEIGHT1));
    EXPECT_EQ(mesh->GetWeightCount(), 1);
    EXPECT_EQ(vertices->GetColor(0, 0), 0xFF00FF00u);
    EXPECT_EQ(vertices->GetColor(1, 0), 0x000000FFu);
    EXPECT_EQ(vertices->TestUsage(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit), c.usage);
    EXPECT_EQ((mesh->GetFlags() & MESH_UV_OUTSIDE_UNIT) != 0, c.outsideFlag);
    EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 1, 0}}));
  }
}

TEST_F(MeshTextFileTest, AShortStripMakesNoTriangleAndKeepsItsLines) {
  MeshHandle mesh = Load("short.mesh",
                         "vertexcount=3\nindexcount=3\nvertexformat=point\nindexformat=trianglestrip,triangleflags\n"
                         "points=0\ntriangles=2\n0\n1\nflags=1\n4\n");
  EXPECT_TRUE(Checks().empty());
  EXPECT_EQ(mesh->GetTriangleCount(), 1);
  EXPECT_EQ(mesh->GetTriangleFlag(0), 4);
  EXPECT_EQ(mesh->GetFlags() & MESH_CHANGED, 0u);
}

TEST_F(MeshTextFileTest, BadHeadersAreRefusedBeforeAnyBufferIsMade) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"two indices", "vertexcount=3\nindexcount=2\nvertexformat=point\nindexformat=trianglelist\n"},
      {"negative indices", "vertexcount=3\nindexcount=-3\nvertexformat=point\nindexformat=trianglelist\n"},
      {"no vertex", "vertexcount=0\nindexcount=3\nvertexformat=point\nindexformat=trianglelist\n"},
      {"negative", "vertexcount=-5\nindexcount=3\nvertexformat=point\nindexformat=trianglelist\n"},
      {"a billion vertices", "vertexcount=1000000000\nindexcount=3\nvertexformat=point\nindexformat=trianglelist\n"},
      {"a billion indices", "vertexcount=3\nindexcount=1000000000\nvertexformat=point\nindexformat=trianglelist\n"},
      {"no index format line", "vertexcount=3\nindexcount=3\nvertexformat=point\n"},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t before = log.Lines().size();
    MeshHandle mesh = Load("bad.mesh", c.text);
    ASSERT_EQ(log.Lines().size(), before + 1);
    EXPECT_EQ(log.Lines().back().text, "Error: Invalid mesh file '" + temp.Path("bad.mesh") + "'");
    EXPECT_EQ(mesh->GetVertexCount(), 0);
    EXPECT_EQ(mesh->GetTriangleCount(), 0);
    EXPECT_EQ(mesh->GetVertexBuffer()->GetCapacity(), 0);
    EXPECT_EQ(mesh->GetIndexBuffer()->GetCapacity(), 1);
  }
}

// Every prefix of a valid file: the whole file loads, every shorter one is
// refused with an empty mesh, and nothing reads past the text.
TEST_F(MeshTextFileTest, EveryTruncationIsRefusedWithoutACrash) {
  std::string text = kSquareText;
  text.replace(text.find("indexformat=trianglelist\n"), 25, "indexformat=trianglelist,triangleflags\n");
  text += "flags=2\n\t1\n\t0\n";
  for (size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    std::string prefix = text.substr(0, length);
    MeshHandle mesh = Load("cut.mesh", prefix);
    // A cut inside the last number still leaves a line, read as far as it goes;
    // a count line cut after its sign reads as a count of 0.
    bool complete = length >= text.size() - 2 || prefix.ends_with("flags=");
    if (complete) {
      EXPECT_EQ(mesh->GetVertexCount(), 4);
      EXPECT_EQ(mesh->GetTriangleCount(), 2);
    } else {
      EXPECT_EQ(mesh->GetVertexCount(), 0) << prefix;
      EXPECT_EQ(mesh->GetTriangleCount(), 0);
    }
  }
}

TEST_F(MeshTextFileTest, LoadMeshChoosesByExtensionAndReportsMissingFiles) {
  temp.Write("shape.msh", kSquareText);
  MeshHandle unknown(new Mesh("", ""));
  LoadMesh(*unknown, temp.Path("shape.msh").c_str());
  EXPECT_TRUE(LogHas("Unknown mesh format: '" + temp.Path("shape.msh") + "'"));
  EXPECT_EQ(unknown->GetVertexCount(), 0);
  EXPECT_EQ(unknown->GetState(), uint32_t(RESOURCE_LOADED));

  MeshHandle missing(new Mesh("", ""));
  LoadMesh(*missing, "gone.mesh");
  EXPECT_TRUE(LogHas("Missing resource: \"gone.mesh\""));
  EXPECT_EQ(missing->GetState(), uint32_t(RESOURCE_FILE_MISSING));
  EXPECT_EQ(missing->GetVertexCount(), 0);
  EXPECT_EQ(CountEvents("resourcechanged", missing.get()), 1);
}

TEST_F(MeshTextFileTest, ReloadReadsTheChangedFile) {
  temp.Write("shape.mesh", kSquareText);
  MeshHandle mesh(GetMeshResource("shape.mesh", ""));
  ASSERT_EQ(mesh->GetVertexCount(), 4);
  temp.Write("shape.mesh",
             "vertexcount=3\nindexcount=3\nvertexformat=point\nindexformat=trianglelist\n"
             "points=3\n0 0 0\n1 0 0\n0 1 0\ntriangles=1\n0 2 1\n");
  mesh->Load();
  EXPECT_EQ(mesh->GetVertexCount(), 3);
  EXPECT_EQ(Triangles(*mesh), (std::vector<int3>{{0, 2, 1}}));
  EXPECT_EQ(CountEvents("resourcechanged", mesh.get()), 2);
}

TEST_F(MeshTextFileTest, AFailedSaveIsLoggedAndAnswersFalse) {
  MeshHandle mesh = Square();
  EXPECT_FALSE(SaveMeshText(*mesh, temp.Path("no/such/folder/x.mesh").c_str()));
  EXPECT_TRUE(LogHas("Error: Mesh file '" + temp.Path("no/such/folder/x.mesh") + "' cannot be written"));
  EXPECT_FALSE(mesh->SaveAs(temp.Path("no/such/folder/x.mesh").c_str()));
}

TEST_F(MeshTextFileTest, HeaderValueIsTheRestOfTheLineAfterTwoTokens) {
  const char text[] = "vertexcount = 12 \nname=(point,uv)\nlast";
  MemoryReader reader(text, int(sizeof text - 1));
  Tokenizer tokenizer;
  EXPECT_EQ(ReadMeshHeaderValue(reader, tokenizer), std::optional<std::string>(" 12 "));
  EXPECT_EQ(ReadMeshHeaderValue(reader, tokenizer), std::optional<std::string>("(point,uv)"));
  EXPECT_EQ(ReadMeshHeaderValue(reader, tokenizer), std::nullopt);
}

// The in-memory number readers against the C library they stand in for.
TEST(MeshTextNumbersTest, PiecesReadAsAtofAndAtoi) {
  const char* const texts[] = {"1 2 3",
                               "\t-1.5 2e3 .25",
                               "1  2",
                               "+7 -0 1e400",
                               "0x1A -0x10 inf",
                               "nan 5junk -",
                               "  4",
                               "",
                               "1e-400 99999999999999999999 -99999999999999999999",
                               "3.4028235e38 1e39"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const char* end = text + std::strlen(text);
    float floats[3];
    int32_t ints[3];
    ParseFloatPieces(text, end, floats, 3);
    ParseIntPieces(text, end, ints, 3);
    float3 expected = ParseFloat3(text, " ");
    int3 expectedInts = ParseInt3(text, " ");
    for (int k = 0; k < 3; ++k) {
      float e = expected[k];
      if (std::isnan(e))
        EXPECT_TRUE(std::isnan(floats[k]));
      else
        EXPECT_EQ(std::bit_cast<uint32_t>(floats[k]), std::bit_cast<uint32_t>(e)) << k;
    }
    EXPECT_EQ(int3(ints[0], ints[1], ints[2]), expectedInts);
  }
}

}  // namespace

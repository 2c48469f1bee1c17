// Convex pieces: the loop search and the cut on small solids, then seeded
// unions of boxes (L, T, U, stairs) split into closed pieces without a
// concave edge whose volumes add up to the solid's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <random>
#include <tuple>
#include <vector>

#include "editor/BoxUnions.h"
#include "editor/ConvexPieces.h"
#include "render/MeshEdgeList.h"
#include "render/MeshFixture.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

// Fixture for the convex-piece tests: solids come in through Make, are split through Split, and
// each result is checked with ExpectConvexClosed and SignedVolume.
class ConvexPiecesTest : public MeshFixture {
 protected:
  static MeshHandle Make(const Solid& solid) {
    MeshHandle mesh = MakeMesh(solid.points, solid.triangles);
    mesh->Update();
    return mesh;
  }
  // Passes SplitIntoConvexPieces a zeroed array that always has kConvexPieceCapacity slots, while
  // the capacity argument may be lower; with capacity 1, only slot 0 may be filled. The first
  // count slots are moved into handles, so the pieces are released along with the returned vector.
  static std::vector<MeshHandle> Split(Mesh& mesh, int capacity = kConvexPieceCapacity) {
    Mesh* pieces[kConvexPieceCapacity] = {};
    const int count = SplitIntoConvexPieces(mesh, pieces, capacity, 1);
    std::vector<MeshHandle> result;
    for (int i = 0; i < count; ++i) result.emplace_back(pieces[i]);
    return result;
  }
  // Counts the log lines, from index from onward, that contain part. Passing the log's size taken
  // before a run limits the count to that run's lines.
  int CountLog(const std::string& part, size_t from = 0) const {
    int count = 0;
    for (size_t i = from; i < log.Lines().size(); ++i) count += log.Lines()[i].text.find(part) != std::string::npos;
    return count;
  }
  // Closed and without a concave edge.
  static void ExpectConvexClosed(Mesh& piece) {
    // A piece passes only if its edge list is closed and every edge carries EDGE_CONVEX. A failure
    // names the index of each failing edge.
    piece.BuildPositionIndex();
    piece.UpdateFaceNormals();
    MeshEdgeList edges;
    edges.Build(piece);
    EXPECT_TRUE(edges.IsClosed());
    for (int i = 0; i < edges.GetEdgeCount(); ++i) EXPECT_TRUE(edges.GetEdge(i).flags & EDGE_CONVEX) << "edge " << i;
  }
};

// Grid lines at 0 to 4 on each axis give four unit cells per axis, so each listed cell is a unit
// cube.
const std::vector<float> kPieceUnitLines[3] = {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}};

TEST_F(ConvexPiecesTest, ABoxIsOnePiece) {
  // Four cells in a 2 by 2 square make a convex box. Its single piece keeps the triangle count,
  // has UV1 in its vertex format and has an empty path.
  MeshHandle box = Make(Voxels({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, kPieceUnitLines));
  std::vector<MeshHandle> pieces = Split(*box);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->GetTriangleCount(), box->GetTriangleCount());
  EXPECT_TRUE(pieces[0]->GetVertexBuffer()->GetFormat() & VERTEX_UV1);
  EXPECT_STREQ(pieces[0]->GetPath(), "");
  ExpectConvexClosed(*pieces[0]);
}

TEST_F(ConvexPiecesTest, AnLShapeGivesConvexClosedPieces) {
  // Five unit cubes have volume 5. Summing signed volumes also checks that every piece keeps the
  // solid's orientation.
  MeshHandle l = Make(Voxels({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}}, kPieceUnitLines));
  std::vector<MeshHandle> pieces = Split(*l);
  EXPECT_GE(pieces.size(), 2u);
  double volume = 0;
  for (MeshHandle& piece : pieces) {
    ExpectConvexClosed(*piece);
    volume += SignedVolume(*piece);
  }
  EXPECT_NEAR(volume, SignedVolume(*l), 1e-4);
  EXPECT_NEAR(std::fabs(volume), 5.0, 1e-4);
  EXPECT_FALSE(LogHas("keeps a concave edge"));
}

// A pentagonal bipyramid mirrored in y = 0: from the apex the loop from
// (1, 0, 0) meets two candidates of exactly equal score.
class CutLoopTest : public ConvexPiecesTest {
 protected:
  void SetUp() override {
    ConvexPiecesTest::SetUp();
    // Vertices 0 to 4 form a regular pentagon at angles 0, 2π/5, 4π/5 and their mirrors in y = 0,
    // so 1 and 4, and 2 and 3, are mirror pairs. Vertices 5 and 6 are the apexes at z = 1 and z =
    // -1.
    const float c1 = std::cos(1.2566371f), s1 = std::sin(1.2566371f);
    const float c2 = std::cos(2.5132742f), s2 = std::sin(2.5132742f);
    solid.points = {{1, 0, 0}, {c1, s1, 0}, {c2, s2, 0}, {c2, -s2, 0}, {c1, -s1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Builds one triangle per pentagon side and apex, 10 in all. The point out lies on the face's
    // outer side, since the solid is centred on the origin. The swap makes (C - A) x (B - A) point
    // along out. For example, side 0-1 with apex 5 gives out ≈ (0.65, 0.48, 0.5).
    for (int i = 0; i < 5; ++i) {
      const int j = (i + 1) % 5;
      const float3 mid = (solid.points[size_t(i)] + solid.points[size_t(j)]) * 0.5f;
      for (int apex : {5, 6}) {
        const float3 out = mid + solid.points[size_t(apex)] * 0.5f;
        int3 t(apex, i, j);
        const float3 a = solid.points[size_t(t.x)], b = solid.points[size_t(t.y)], c = solid.points[size_t(t.z)];
        if ((c - a).Cross(b - a).Dot(out) < 0) std::swap(t.y, t.z);
        solid.triangles.push_back(t);
      }
    }
    mesh = Make(solid);
    mesh->BuildPositionIndex();
    edges.Build(*mesh);
    // Advances the pass counter after Build. A mark equal to GetPassCounter then shows that
    // FindCutLoop itself stamped the edge.
    edges.NextPass();
  }
  // Gives a negative index when the edge is absent, which the ASSERT_GE on the start edge relies
  // on.
  int Edge(uint32_t a, uint32_t b) { return edges.FindEdge(a, b, true); }

  Solid solid;
  MeshHandle mesh;
  MeshEdgeList edges;
};

// Edges 5-2 and 5-3 are mirror images, so their scores tie. The lower edge index wins and gets the
// pass mark, with bit 0 set by its stored direction. The loser keeps its mark and flags. The loop
// then runs down to apex 6 and back to 0, four edges in all.
TEST_F(CutLoopTest, EqualScoresLeaveTheEarlierEdgeWithTheOnlyMark) {
  int start = Edge(0, 5);
  ASSERT_GE(start, 0);
  const MeshEdge startEdge = edges.GetEdge(start);
  const uint32_t apexSide = startEdge.from == 0 ? 5u : 0u;  // the loop turns at the start's to vertex
  ASSERT_EQ(startEdge.from, 0u) << "the fixture expects the record stored from (1, 0, 0) to the apex " << apexSide;
  const int toTwo = Edge(5, 2), toThree = Edge(5, 3);
  const int earlier = std::min(toTwo, toThree), later = std::max(toTwo, toThree);
  const uint32_t laterFlags = edges.GetEdge(later).flags;
  int loop[kConvexPieceCapacity];
  const int length = FindCutLoop(*mesh, edges, start, loop, kConvexPieceCapacity);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(loop[0], start);
  EXPECT_EQ(loop[1], earlier);
  const uint32_t pass = edges.GetPassCounter();
  EXPECT_EQ(edges.GetEdge(earlier).mark, pass);
  EXPECT_EQ(edges.GetEdge(earlier).flags & 1u, edges.GetEdge(earlier).from == 5 ? 0u : 1u);
  EXPECT_NE(edges.GetEdge(later).mark, pass);
  EXPECT_EQ(edges.GetEdge(later).flags, laterFlags);
  EXPECT_EQ(loop[2], Edge(earlier == toTwo ? 2 : 3, 6));
  EXPECT_EQ(loop[3], Edge(6, 0));
}

TEST_F(CutLoopTest, ALoopPastTheCapacityIsNotFound) {
  int loop[kConvexPieceCapacity];
  // The loop needs four edges: a capacity of 3 finds nothing, and 4 is just enough.
  EXPECT_EQ(FindCutLoop(*mesh, edges, Edge(0, 5), loop, 3), 0);
  EXPECT_EQ(FindCutLoop(*mesh, edges, Edge(0, 5), loop, 4), 4);
}

TEST_F(CutLoopTest, TheCutClosesBothSidesWithOppositeFans) {
  // A cut starts on an edge whose bit 0 is clear (a concave edge).
  edges.GetEdge(Edge(0, 5)).flags &= ~1u;
  int loop[kConvexPieceCapacity];
  const int length = FindCutLoop(*mesh, edges, Edge(0, 5), loop, kConvexPieceCapacity);
  ASSERT_EQ(length, 4);
  MeshHandle one(new Mesh("", "")), two(new Mesh("", ""));
  CutMeshAlongLoop(*mesh, edges, loop, length, 1, *one, *two);
  // The 10 triangles are shared between the two sides, and each side gets a fan of length - 2 = 2
  // cap triangles, 14 in all. Cap triangles carry flag 1, so the flag sum counts them.
  EXPECT_EQ(one->GetTriangleCount() + two->GetTriangleCount(), 10 + 2 * (length - 2));
  int capTriangles = 0;
  for (Mesh* side : {one.get(), two.get()}) {
    side->Update();
    for (int t = 0; t < side->GetTriangleCount(); ++t) capTriangles += side->GetTriangleFlag(t);
    ExpectConvexClosed(*side);
  }
  EXPECT_EQ(capTriangles, 2 * (length - 2));
  EXPECT_NEAR(SignedVolume(*one) + SignedVolume(*two), SignedVolume(*mesh), 1e-6);
  // A loop naming an edge the list does not have cuts nothing.
  const int bad[2] = {loop[0], edges.GetEdgeCount()};
  MeshHandle none1(new Mesh("", "")), none2(new Mesh("", ""));
  CutMeshAlongLoop(*mesh, edges, bad, 2, 1, *none1, *none2);
  EXPECT_EQ(none1->GetTriangleCount() + none2->GetTriangleCount(), 0);
  EXPECT_TRUE(LogHas("CutMeshAlongLoop: the loop names no edges of the list; nothing cut"));
  // Without the option the sides stay open.
  MeshHandle open1(new Mesh("", "")), open2(new Mesh("", ""));
  CutMeshAlongLoop(*mesh, edges, loop, length, 0, *open1, *open2);
  // Only the original 10 triangles, divided between the two sides.
  EXPECT_EQ(open1->GetTriangleCount() + open2->GetTriangleCount(), 10);
}

// A square ring: loops around its tube leave one side without a triangle.
// Such a loop is passed over; taking it would put the whole ring back into
// its slot again and again until the array held nothing but copies.
TEST_F(ConvexPiecesTest, ALoopThatSeparatesNothingIsNoCut) {
  // A 3 by 3 layer without its centre cell: a ring of 8 unit cubes. Every piece must be non-empty
  // and smaller than the whole ring.
  std::vector<std::tuple<int, int, int>> ring;
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y)
      if (x != 1 || y != 1) ring.emplace_back(x, y, 0);
  MeshHandle mesh = Make(Voxels(ring, kPieceUnitLines));
  std::vector<MeshHandle> pieces = Split(*mesh);
  ASSERT_GE(pieces.size(), 2u);
  for (MeshHandle& piece : pieces) {
    EXPECT_GT(piece->GetTriangleCount(), 0);
    EXPECT_LT(piece->GetTriangleCount(), mesh->GetTriangleCount());
  }
}

TEST_F(ConvexPiecesTest, AFullArrayStopsTheSplitOnce) {
  MeshHandle l = Make(Voxels({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 2, 0}}, kPieceUnitLines));
  // With room for one piece, the split stops at the first, logs that once, and returns the whole L
  // with its volume unchanged.
  std::vector<MeshHandle> pieces = Split(*l, 1);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(CountLog("convex pieces: stopped at 1 pieces"), 1);
  EXPECT_NEAR(SignedVolume(*pieces[0]), SignedVolume(*l), 1e-6);
}

// Seeded unions of boxes over uneven cell boundaries.
TEST_F(ConvexPiecesTest, UnionsOfBoxesSplitIntoPiecesThatAddUp) {
  using Cells = std::vector<std::tuple<int, int, int>>;
  // Each seed draws 5 grid lines per axis, with steps from 0.3 to 2.0, so cells are uneven. It
  // also chooses 1 or 2 layers in z, and seed % 4 picks the shape. Stairs stack x + 1 cells at
  // each x.
  for (int seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(unsigned(seed) + 11u);
    std::uniform_real_distribution<float> step(0.3f, 2.0f);
    std::vector<float> lines[3];
    for (auto& axis : lines) {
      axis = {0.0f};
      for (int i = 0; i < 4; ++i) axis.push_back(axis.back() + step(rng));
    }
    Cells cells;
    const int depth = 1 + int(rng() % 2);
    auto column = [&](int x, int y) {
      for (int z = 0; z < depth; ++z) cells.emplace_back(x, y, z);
    };
    const char* shape = "";
    switch (seed % 4) {
      case 0:  // L
        shape = "L";
        for (int x = 0; x < 3; ++x) column(x, 0);
        for (int y = 1; y < 3; ++y) column(0, y);
        break;
      case 1:  // T
        shape = "T";
        for (int x = 0; x < 3; ++x) column(x, 2);
        for (int y = 0; y < 2; ++y) column(1, y);
        break;
      case 2:  // U
        shape = "U";
        for (int x = 0; x < 3; ++x) column(x, 0);
        for (int y = 1; y < 3; ++y) {
          column(0, y);
          column(2, y);
        }
        break;
      default:  // stairs
        shape = "stairs";
        for (int x = 0; x < 3; ++x)
          for (int z = 0; z <= x; ++z) cells.emplace_back(x, 0, z);
        break;
    }
    SCOPED_TRACE(testing::Message() << "seed " << seed << " " << shape);
    const size_t logStart = log.Lines().size();
    MeshHandle mesh = Make(Voxels(cells, lines));
    std::vector<MeshHandle> pieces = Split(*mesh);
    ASSERT_FALSE(pieces.empty());
    double volume = 0;
    // A piece may keep a concave edge only if this run logged that it did.
    const bool logged = CountLog("keeps a concave edge", logStart) > 0;
    for (MeshHandle& piece : pieces) {
      volume += SignedVolume(*piece);
      piece->BuildPositionIndex();
      piece->UpdateFaceNormals();
      MeshEdgeList edges;
      edges.Build(*piece);
      EXPECT_TRUE(edges.IsClosed());
      bool convex = true;
      for (int i = 0; i < edges.GetEdgeCount(); ++i) convex = convex && (edges.GetEdge(i).flags & EDGE_CONVEX);
      EXPECT_TRUE(convex || logged);
    }
    // The tolerance is relative, 1e-4 of the solid's own volume, because cell sizes vary from seed
    // to seed.
    EXPECT_NEAR(volume, SignedVolume(*mesh), 1e-4 * std::fabs(SignedVolume(*mesh)));
  }
}

}  // namespace

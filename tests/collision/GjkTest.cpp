// The GJK search and the penetration axis on the fixture's balls and blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "CollisionFixture.h"
#include "collision/narrowphase/Gjk.h"

namespace {

// Each test starts from the fixture's state and from zeroed GJK statistics, so the iteration and
// pass counts read afterwards belong to that test alone.
class GjkTest : public CollisionFixture {
 protected:
  void SetUp() override {
    CollisionFixture::SetUp();
    // Runs after the fixture's own setup. Without it, the counts that the iteration tests check
    // would carry over from earlier tests.
    ResetGjkStats();
  }
};

// Checks that degenerate starts, such as a zero vector or coincident shapes, leave no NaN or
// infinity in the vectors returned.
bool IsFiniteGjk(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The centres are 3 apart on x and v points along x, so the search stops before any iteration and
// leaves v as it was given.
TEST_F(GjkTest, BallsApartSeparateInTheFirstIterationWithTheStartVectorKept) {
  TestBall* a = MakeBall({0, 0, 0});
  TestBall* b = MakeBall({3, 0, 0});
  float3 v(1, 0, 0);
  EXPECT_EQ(GjkIntersect(a, b, v), GJK_SEPARATED);
  EXPECT_EQ(GetGjkStats().iterations, 0) << "the first support point already separates";
  EXPECT_EQ(v, float3(1, 0, 0));
}

// The start vector along z is nearly perpendicular to the centre offset, so the search must turn v
// before it finds a separation. The returned v is then checked against the support points of both
// balls.
TEST_F(GjkTest, BallsApartFromAPoorStartEndWithASeparatingVector) {
  TestBall* a = MakeBall({0, 0, 0}, 1.0f);
  TestBall* b = MakeBall({2.5f, 1.5f, -0.5f}, 0.75f);
  float3 v(0, 0, 1);
  ASSERT_EQ(GjkIntersect(a, b, v), GJK_SEPARATED);
  // Every point of B - A projects positively on v.
  for (const float3& d : {float3(1, 0, 0), float3(0, 1, 0), float3(0, 0, 1), float3(-1, -1, -1), v})
    EXPECT_GT(v.Dot(b->GetSupportPoint(-v) - a->GetSupportPoint(v)), 0.0f) << d.x;
}

TEST_F(GjkTest, OverlappingBlocksIntersectWithinTheIterationLimit) {
  TestBlock* a = MakeBlock({0, 0, 0}, 1.0f);
  TestBlock* b = MakeBlock({1.2f, 0.7f, -0.3f}, 1.0f);
  float3 v(1, 0, 0);
  EXPECT_EQ(GjkIntersect(a, b, v), GJK_INTERSECTING);
  // Bounds the loop by GJK_MAX_ITERATIONS.
  EXPECT_LE(GetGjkStats().iterations, GJK_MAX_ITERATIONS);
}

TEST_F(GjkTest, TouchingShapesAreNotSeparated) {
  // The faces meet at x = 1: the first support difference is 0, so v . w is
  // exactly 0, which does not separate.
  TestBlock* a = MakeBlock({0, 0, 0}, 1.0f);
  TestBlock* b = MakeBlock({2, 0, 0}, 1.0f);
  float3 v(1, 0, 0);
  // Any result ordered above GJK_SEPARATED is accepted.
  EXPECT_GT(GjkIntersect(a, b, v), GJK_SEPARATED);
}

TEST_F(GjkTest, TheOffsetMovesB) {
  TestBall* a = MakeBall({0, 0, 0});
  TestBall* b = MakeBall({3, 0, 0});
  float3 v(1, 0, 0);
  // The offset is added to B. An offset of -1.5 on x brings B's centre to x = 1.5, where it
  // overlaps A, while a zero offset leaves the balls apart.
  EXPECT_EQ(GjkIntersectOffset(a, b, float3(-1.5f, 0, 0), v), GJK_INTERSECTING);
  v = float3(1, 0, 0);
  EXPECT_EQ(GjkIntersectOffset(a, b, float3(0, 0, 0), v), GJK_SEPARATED);
  TestBall* c = MakeBall({1, 0, 0});
  v = float3(1, 0, 0);
  // Ball c sits at x = 1 and is lifted 5 on y, so it lies above A and the separating vector ends
  // with a positive y.
  EXPECT_EQ(GjkIntersectOffset(a, c, float3(0, 5, 0), v), GJK_SEPARATED);
  EXPECT_GT(v.y, 0.0f) << "B was moved up, so the separating vector points up";
}

TEST_F(GjkTest, ThePenetrationAxisOfTwoBallsIsTheirCentreLine) {
  TestBall* a = MakeBall({0, 0, 0}, 1.0f);
  TestBall* b = MakeBall({1.0f, 0.8f, 0.3f}, 0.8f);
  float3 v(1, 0, 0);
  // The axis checks below run only once the balls are known to overlap.
  ASSERT_GT(GjkIntersect(a, b, v), GJK_SEPARATED);
  float3 axis = GjkPenetrationAxis(a, b, float3(0, 0, 1));
  float3 expected = float3(1.0f, 0.8f, 0.3f).GetNormalized();
  EXPECT_NEAR(axis.Length(), 1.0f, 1e-5f);
  EXPECT_GT(axis.Dot(expected), 0.999f);
  // The refinement stops once B, moved out along the axis, still overlaps by
  // the margin: the overlap along the axis is the true depth within about it.
  float depth = a->GetSupportDistance(axis) + b->GetSupportDistance(-axis);
  // Worked case: the centre distance is sqrt(1 + 0.64 + 0.09) = sqrt(1.73), about 1.315, so the
  // true depth is about 1.8 - 1.315 = 0.485.
  float trueDepth = 1.8f - float3(1.0f, 0.8f, 0.3f).Length();
  EXPECT_GE(depth, trueDepth - 1e-6f);
  EXPECT_LE(depth, trueDepth + GJK_PENETRATION_MARGIN);
  // The axis search's passes are bounded by the same limit as GJK's iterations.
  EXPECT_LE(GetGjkStats().passes, GJK_MAX_ITERATIONS);
}

TEST_F(GjkTest, ThePenetrationAxisOfOffsetBlocksIsTheShallowFaceNormal) {
  TestBlock* a = MakeBlock({0, 0, 0}, 1.0f);
  TestBlock* b = MakeBlock({0.3f, 1.8f, 0.2f}, 1.0f);
  // B is offset 1.8 on y but only 0.3 and 0.2 on x and z, so the shallowest overlap is along y.
  // The start vector is not along y, so the search has to turn it onto +y.
  float3 axis = GjkPenetrationAxis(a, b, float3(0.3f, 1.0f, 0.2f));
  EXPECT_GT(axis.y, 0.999f);
}

TEST_F(GjkTest, AZeroStartVectorIsNotNormalised) {
  TestBall* a = MakeBall({0, 0, 0});
  TestBall* b = MakeBall({0.5f, 0, 0});
  // A zero start vector has no length to divide by, yet both the axis and GjkIntersect's v must
  // stay finite.
  float3 axis = GjkPenetrationAxis(a, b, float3());
  EXPECT_TRUE(IsFiniteGjk(axis));
  float3 v;
  EXPECT_GT(GjkIntersect(a, b, v), GJK_SEPARATED);
  EXPECT_TRUE(IsFiniteGjk(v));
}

// Identical blocks put the origin deep inside their difference, and the returned v must still be
// finite.
TEST_F(GjkTest, CoincidentShapesIntersect) {
  TestBlock* a = MakeBlock({0, 0, 0}, 1.0f);
  TestBlock* b = MakeBlock({0, 0, 0}, 1.0f);
  float3 v(0, 1, 0);
  EXPECT_GT(GjkIntersect(a, b, v), GJK_SEPARATED);
  EXPECT_TRUE(IsFiniteGjk(v));
}

}  // namespace

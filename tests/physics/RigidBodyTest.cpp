#include <gtest/gtest.h>

#include "PhysicsFixture.h"

class RigidBodyTest : public PhysicsFixture {};

TEST_F(RigidBodyTest, VolumesBelowTheBodyMakeItsMass) {
  RigidBody* body = MakeBody();
  MakeVolume(body, {1, 0, 0}, 2.0f, 1, 1, 1);
  MakeVolume(body, {-1, 0, 0}, 3.0f, 1, 1, 1);
  EXPECT_FLOAT_EQ(body->GetMass(), 5.0f);
  EXPECT_FLOAT_EQ(body->GetInverseMass(), 0.2f);
}

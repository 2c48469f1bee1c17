#pragma once
// Shared pieces of the joint tests: anchors as plain pivots under bodies (or
// at the root for the world's side), a body's pose moved along its speeds
// for finite differences, and a joint's rows read through a row record.
#include <random>
#include <vector>

#include "../solver/StepTestSupport.h"
#include "physics/joints/Joint.h"
#include "scene/Pivot.h"

// One joint's rows as a solver reads them (row stride 12: J1l, J1a, J2l, J2a).
struct RowsRead {
  int m = 0;
  int nub = 0;
  std::vector<float> J, c, cfm, lo, hi;
  std::vector<int> findex;
  float3 Part(int row, int part) const {
    const float* p = J.data() + 12 * row + 3 * part;
    return {p[0], p[1], p[2]};
  }
};

class JointFixture : public IslandStepFixture {
 protected:
  // A pivot at a world position and orientation under parent (null: the root).
  Pivot* AnchorAt(Node* parent, float3 worldPos, quaternion worldOrient = {});
  // Reads the rows with the given step rate, erp and default cfm.
  RowsRead ReadRows(Joint& joint, float fps = 100.0f, float erp = 0.2f, float cfm = 1e-5f);
  // Joins a and b through joint with the anchors set first.
  template <typename T>
  T* Join(RigidBody* a, RigidBody* b, Pivot* anchorA, Pivot* anchorB) {
    T* joint = new T;
    joint->SetAnchors(anchorA, anchorB);
    joint->Attach(a, b);
    joints.push_back(joint);
    return joint;
  }
  void TearDown() override;

  std::vector<Joint*> joints;
};

// The pose a body reaches after time t along its present speeds (constant
// linear and angular speed, no forces); the speeds are kept.
struct BodyPose {
  float3 pos;
  quaternion orient;
};
BodyPose PoseAfter(const BodyPose& start, float3 v, float3 w, float t);
quaternion RandomOrientation(std::mt19937& rng);
float3 RandomVector(std::mt19937& rng, float scale);

#pragma once
// Piles of cubes (edge 1, mass 1) on the plane y = 0 for the world-step
// tests: a stack or a pyramid, with each step's contacts made from the boxes'
// poses (the plane for the bottom level, the boxes one level down above it).
#include <algorithm>
#include <vector>

#include "StepTestSupport.h"

class StackTest : public IslandStepFixture {
 protected:
  // levels rows at the bottom, neighbours gap apart.
  void BuildPyramid(int levels, float gap) {
    for (int l = 0; l < levels; ++l)
      for (int i = 0; i < levels - l; ++i) {
        float x = (i - (levels - l - 1) * 0.5f) * (1.0f + gap);
        boxes.push_back(MakeBox({x, 0.5f + l, 0.0f}, 0.5f, 1.0f));
        level.push_back(l);
      }
  }
  void BuildStack(int count) {
    for (int i = 0; i < count; ++i) {
      boxes.push_back(MakeBox({0.0f, 0.5f + i, 0.0f}, 0.5f, 1.0f));
      level.push_back(i);
    }
  }
  // One step: the contacts of every box with the plane or with the boxes one level down.
  void StepPile(const SurfaceParams& s) {
    BeginStep();
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (level[i] == 0) AddPlaneContacts(boxes[i], 0.5f, {0, 1, 0}, 0.0f, s);
      for (size_t j = 0; j < boxes.size(); ++j)
        if (level[j] + 1 == level[i]) AddBoxOnBoxContacts(boxes[i], boxes[j], 0.5f, s);
    }
    EndStep();
  }
  float DeepestContact() {
    float deepest = 0.0f;
    for (int i = 0; i < GetContactPoolUsed(); ++i) deepest = std::max(deepest, GetPooledContact(i)->GetDepth());
    return deepest;
  }
  // Both friction rows bounded by 0.6 times the normal force; the allowed depth kept.
  SurfaceParams StackSurface() {
    SurfaceParams s;
    s.mode = CONTACT_APPROX1_1 | CONTACT_APPROX1_2;
    s.mu = 0.6f;
    s.depthOffset = master->GetContactMinDepth();
    return s;
  }

  std::vector<RigidBody*> boxes;
  std::vector<int> level;
};

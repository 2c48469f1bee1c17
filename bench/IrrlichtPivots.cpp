#include "IrrlichtPivots.h"

#include <irrlicht.h>

#include <vector>

struct IrrlichtPivots::Scene {
  irr::IrrlichtDevice* device = nullptr;
  std::vector<irr::scene::ISceneNode*> nodes;  // pre-order
  std::vector<irr::scene::ISceneNode*> roots;
};

IrrlichtPivots::IrrlichtPivots(const float (*positions)[3], const float (*orients)[4], const int* parents, int count)
    : scene(new Scene) {
  scene->device = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* manager = scene->device->getSceneManager();
  scene->nodes.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    irr::scene::ISceneNode* parent = parents[i] < 0 ? nullptr : scene->nodes[size_t(parents[i])];
    irr::scene::ISceneNode* node = manager->addEmptySceneNode(parent, i);
    node->setPosition({positions[i][0], positions[i][1], positions[i][2]});
    irr::core::quaternion q(orients[i][0], orients[i][1], orients[i][2], orients[i][3]);
    irr::core::vector3df euler;
    q.toEuler(euler);
    node->setRotation(euler * irr::core::RADTODEG);
    scene->nodes.push_back(node);
    if (parents[i] < 0) scene->roots.push_back(node);
  }
}

IrrlichtPivots::~IrrlichtPivots() {
  scene->device->drop();
  delete scene;
}

void IrrlichtPivots::MoveRoots(float x) {
  for (irr::scene::ISceneNode* root : scene->roots) root->setPosition({x, 0.0f, 0.0f});
}

float IrrlichtPivots::UpdateAbsoluteTransforms() {
  float sum = 0.0f;
  for (irr::scene::ISceneNode* node : scene->nodes) {
    node->updateAbsolutePosition();
    sum += node->getAbsoluteTransformation()[12];
  }
  return sum;
}

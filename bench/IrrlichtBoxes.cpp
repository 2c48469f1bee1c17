#include "IrrlichtBoxes.h"

#include <irrlicht.h>

#include <vector>

namespace {

// A scene node that is nothing but a box; its id is its index.
class BoxNode : public irr::scene::ISceneNode {
 public:
  BoxNode(irr::scene::ISceneNode* parent, irr::scene::ISceneManager* manager, int index,
          const irr::core::vector3df& position, float halfSize)
      : ISceneNode(parent, manager, index, position),
        box(-halfSize, -halfSize, -halfSize, halfSize, halfSize, halfSize) {}
  void render() override {}
  const irr::core::aabbox3d<irr::f32>& getBoundingBox() const override { return box; }

 private:
  irr::core::aabbox3d<irr::f32> box;
};

}  // namespace

struct IrrlichtBoxes::Scene {
  irr::IrrlichtDevice* device = nullptr;
  irr::scene::ISceneNode* root = nullptr;
  irr::scene::ISceneCollisionManager* collision = nullptr;
};

IrrlichtBoxes::IrrlichtBoxes(const float (*positions)[3], int count, bool deep, float halfSize) : scene(new Scene) {
  scene->device = irr::createDevice(irr::video::EDT_NULL);
  irr::scene::ISceneManager* manager = scene->device->getSceneManager();
  scene->collision = manager->getSceneCollisionManager();
  scene->root = manager->addEmptySceneNode();
  std::vector<irr::scene::ISceneNode*> boxes;
  boxes.reserve(size_t(count));
  irr::scene::ISceneNode* parent = scene->root;
  for (int i = 0; i < count; ++i) {
    auto* box = new BoxNode(deep ? parent : scene->root, manager, i,
                            {positions[i][0], positions[i][1], positions[i][2]}, halfSize);
    box->drop();  // its parent keeps it
    boxes.push_back(box);
    parent = box;
  }
  // Parents first, so each absolute transformation builds on its parent's.
  scene->root->updateAbsolutePosition();
  for (irr::scene::ISceneNode* box : boxes) box->updateAbsolutePosition();
}

IrrlichtBoxes::~IrrlichtBoxes() {
  scene->device->drop();
  delete scene;
}

int IrrlichtBoxes::Pick(const float start[3], const float end[3]) {
  irr::core::line3df ray(start[0], start[1], start[2], end[0], end[1], end[2]);
  irr::scene::ISceneNode* picked = scene->collision->getSceneNodeFromRayBB(ray, 0, false, scene->root);
  return picked && picked != scene->root ? picked->getID() : -1;
}

#include "IrrlichtSplines.h"

#include <irrlicht.h>

IrrlichtSplines::IrrlichtSplines(const std::vector<std::vector<IrrlichtPoint>>& paths, float pointsPerSecond) {
  irr::IrrlichtDevice* null = irr::createDevice(irr::video::EDT_NULL);
  device = null;
  irr::scene::ISceneManager* scenes = null->getSceneManager();
  for (const auto& path : paths) {
    irr::core::array<irr::core::vector3df> points;
    for (const IrrlichtPoint& p : path) points.push_back(irr::core::vector3df(p.x, p.y, p.z));
    irr::scene::ISceneNode* node = scenes->addEmptySceneNode();
    if (!firstNode) firstNode = node;
    irr::scene::ISceneNodeAnimator* animator =
        scenes->createFollowSplineAnimator(0, points, pointsPerSecond, 0.5f, true, false);
    node->addAnimator(animator);
    animator->drop();
  }
}

IrrlichtSplines::~IrrlichtSplines() { static_cast<irr::IrrlichtDevice*>(device)->drop(); }

float IrrlichtSplines::Animate(unsigned timeMs) {
  static_cast<irr::IrrlichtDevice*>(device)->getSceneManager()->getRootSceneNode()->OnAnimate(timeMs);
  return static_cast<irr::scene::ISceneNode*>(firstNode)->getAbsolutePosition().X;
}

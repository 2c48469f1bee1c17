#include "IrrlichtParticles.h"

#include <irrlicht.h>

#include <vector>

namespace {
std::vector<irr::scene::IParticleSystemSceneNode*> systemsOf;
}

IrrlichtParticles::IrrlichtParticles(int systems, unsigned particlesPerSecond, unsigned lifeMs) {
  irr::IrrlichtDevice* null = irr::createDevice(irr::video::EDT_NULL);
  device = null;
  null->getTimer()->stop();
  irr::scene::ISceneManager* scenes = null->getSceneManager();
  irr::scene::ICameraSceneNode* camera = scenes->addCameraSceneNode(0, irr::core::vector3df(0, 0, -10));
  scenes->setActiveCamera(camera);
  systemsOf.clear();
  for (int i = 0; i < systems; ++i) {
    irr::scene::IParticleSystemSceneNode* node =
        scenes->addParticleSystemSceneNode(false, 0, -1, irr::core::vector3df(float(i % 5), float(i / 5), 0));
    irr::scene::IParticleEmitter* emitter = node->createBoxEmitter(
        irr::core::aabbox3df(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f), irr::core::vector3df(0.0f, 0.0f, 0.001f),
        particlesPerSecond, particlesPerSecond, irr::video::SColor(255, 255, 255, 255),
        irr::video::SColor(255, 255, 255, 255), lifeMs, lifeMs, 17, irr::core::dimension2df(1.0f, 1.0f),
        irr::core::dimension2df(1.0f, 1.0f));
    node->setEmitter(emitter);
    emitter->drop();
    irr::scene::IParticleAffector* gravity = node->createGravityAffector(irr::core::vector3df(0.0f, 0.0001f, 0.0f), 1000);
    node->addAffector(gravity);
    gravity->drop();
    irr::scene::IParticleAffector* fade = node->createFadeOutParticleAffector();
    node->addAffector(fade);
    fade->drop();
    node->setMaterialFlag(irr::video::EMF_LIGHTING, false);
    systemsOf.push_back(node);
  }
}

IrrlichtParticles::~IrrlichtParticles() {
  systemsOf.clear();
  static_cast<irr::IrrlichtDevice*>(device)->drop();
}

float IrrlichtParticles::Frame(unsigned timeMs) {
  irr::IrrlichtDevice* null = static_cast<irr::IrrlichtDevice*>(device);
  // The systems step by the device's virtual timer, stopped and set by hand.
  null->getTimer()->setTime(timeMs);
  irr::video::IVideoDriver* driver = null->getVideoDriver();
  driver->beginScene(true, true);
  null->getSceneManager()->drawAll();
  driver->endScene();
  return systemsOf.empty() ? 0.0f : systemsOf[0]->getBoundingBox().getExtent().X;
}

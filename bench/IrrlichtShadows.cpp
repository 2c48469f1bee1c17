#include "IrrlichtShadows.h"

#include <irrlicht.h>

IrrlichtShadows::IrrlichtShadows(const std::vector<float>& points, const std::vector<unsigned>& indices) {
  // The null driver has no stencil buffer, and a mesh node then makes no
  // shadow node; Burning's software renderer on the console device has one
  // and needs no display.
  irr::SIrrlichtCreationParameters parameters;
  parameters.DeviceType = irr::EIDT_CONSOLE;
  parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
  parameters.Stencilbuffer = true;
  parameters.WindowSize = irr::core::dimension2du(64, 64);
  irr::IrrlichtDevice* null = irr::createDeviceEx(parameters);
  if (!null) null = irr::createDevice(irr::video::EDT_NULL);
  device = null;
  irr::scene::SMeshBuffer* buffer = new irr::scene::SMeshBuffer();
  for (size_t i = 0; i + 2 < points.size(); i += 3)
    buffer->Vertices.push_back(irr::video::S3DVertex(points[i], points[i + 1], points[i + 2], 0, 1, 0,
                                                     irr::video::SColor(255, 255, 255, 255), 0, 0));
  // 32-bit indices do not fit the plain buffer; the mesh stays below 65,536 points.
  for (unsigned index : indices) buffer->Indices.push_back(irr::u16(index));
  buffer->recalculateBoundingBox();
  irr::scene::SMesh* mesh = new irr::scene::SMesh();
  mesh->addMeshBuffer(buffer);
  buffer->drop();
  mesh->recalculateBoundingBox();
  irr::scene::ISceneManager* scenes = null->getSceneManager();
  irr::scene::IMeshSceneNode* node = scenes->addMeshSceneNode(mesh);
  shadow = node->addShadowVolumeSceneNode(mesh, -1, true, 1000.0f);
  mesh->drop();
}

IrrlichtShadows::~IrrlichtShadows() { static_cast<irr::IrrlichtDevice*>(device)->drop(); }

float IrrlichtShadows::Update(float x, float y, float z) {
  irr::video::IVideoDriver* driver = static_cast<irr::IrrlichtDevice*>(device)->getVideoDriver();
  driver->deleteAllDynamicLights();
  irr::video::SLight light;
  light.Type = irr::video::ELT_DIRECTIONAL;
  light.Direction = irr::core::vector3df(x, y, z);
  light.CastShadows = true;
  driver->addDynamicLight(light);
  auto* node = static_cast<irr::scene::IShadowVolumeSceneNode*>(shadow);
  if (!node) return 0.0f;
  node->updateShadowVolumes();
  return node->getBoundingBox().getExtent().X;
}

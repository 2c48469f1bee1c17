/*
 * Provides the fallback light-map services and the single global pointer to whichever services are
 * installed. Every operation of the fallback logs the operation's name and then reports failure:
 * false, an empty path, or no change. GetLightMapServices always dereferences the pointer, and
 * SetLightMapServices never lets it become null.
 */
#include "render/LightMapServices.h"

#include "core/Log.h"

namespace {

LightMapServices g_nullServices;
// Starts at the fallback object, so callers can use the services before anything is installed.
LightMapServices* g_services = &g_nullServices;

void LogMissing(const char* operation) {
  LogPrintf("%s: no light-map support is installed", operation);
}

}  // namespace

bool LightMapServices::ReadVertexColors(const char*, DeviceVertexBuffer*&, int) {
  LogMissing("ReadVertexColors");
  return false;
}

bool LightMapServices::WriteVertexColors(const char*, DeviceVertexBuffer*, const VertexColours*) {
  LogMissing("WriteVertexColors");
  return false;
}

void LightMapServices::InitVertexColors(VertexColours&, DeviceVertexBuffer*, float, float, float, float) {
  LogMissing("InitVertexColors");
}

bool LightMapServices::ResizeVertexColors(VertexColours&, DeviceVertexBuffer*&, int) {
  LogMissing("ResizeVertexColors");
  return false;
}

bool LightMapServices::BakeVertexLighting(Node*, VertexColours&, DeviceVertexBuffer*, DeviceVertexBuffer*,
                                          DeviceIndexBuffer*, float) {
  LogMissing("BakeVertexLighting");
  return false;
}

std::string LightMapServices::GetLightMapPath(Node*, const char*) {
  LogMissing("GetLightMapPath");
  // An empty path means that no light-map path could be built.
  return {};
}

LightMapServices& GetLightMapServices() { return *g_services; }

// The installed object is not owned here, so it must stay alive until it is replaced or null
// restores the fallback.
void SetLightMapServices(LightMapServices* services) { g_services = services ? services : &g_nullServices; }

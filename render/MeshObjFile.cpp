#include "render/MeshObjFile.h"

#include "core/Log.h"

// The OBJ reader is not part of this build yet: the mesh stays empty.
bool LoadMeshObj(Mesh& /*mesh*/, const char* path) {
  LogPrintf("Unknown mesh format: '%s'", path);
  return false;
}

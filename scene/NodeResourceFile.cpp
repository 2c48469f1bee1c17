#include "scene/NodeResourceFile.h"

#include "core/FileSystem.h"
#include "resources/ResourceRef.h"
#include "scene/Node.h"

const char* GetNodeResourceFile(Node* node) {
  ResourceRef* resource = node ? node->GetMainResource() : nullptr;
  if (!resource) return "";
  FileSystem* fileSystem = ResourceRef::GetFileSystem();
  return fileSystem ? fileSystem->StripBasePath(resource->GetPath()) : resource->GetPath();
}

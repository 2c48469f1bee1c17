#include "scene/SpriteFromImageFile.h"

#include <string>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/Property.h"
#include "scene/Node.h"

Node* CreateSpriteFromImageFile(const char* path) {
  if (!path || !*path) return nullptr;
  std::string extension = GetFileExtension(path);
  if (extension != "bmp" && extension != "dds" && extension != "png") return nullptr;

  ClassType* sprite = FindClass("Sprite");
  Entity* object = sprite ? sprite->CreateInstance() : nullptr;
  Node* node = object && Node::ClassRecord ? static_cast<Node*>(object->CastToClass(Node::ClassRecord)) : nullptr;
  if (!node) {
    if (object) object->Destroy();
    LogPrintf("CreateSpriteFromImageFile: no Sprite class to show %s", path);
    return nullptr;
  }
  if (Property* texture = node->FindProperty("texture"))
    texture->SetFromText(node, path);
  else
    LogPrintf("CreateSpriteFromImageFile: class Sprite has no \"texture\" property for %s", path);
  return node;
}

#pragma once
// Folder: a plain Node that only organises the scene tree. It has no fields or
// properties of its own; only its class and its editor tree icon differ.
#include "scene/Node.h"

class ClassType;

class Folder : public Node {
 public:
  static ClassType* ClassRecord;

  ClassType* GetClass() const override;
  int GetTreeIcon() override { return HasFlag(NODE_EXPANDED) ? 2 : 3; }
};

// Registers class Folder (after Node).
void RegisterFolderClass();

#pragma once
// CollisionSpace: the abstract base of the collision spaces, scene nodes that
// hold the volumes of one space number. This is the part volumes use: the
// list of the space's volumes and the three operations that add, remove and
// update a volume. A space's box is the union of its volumes' world boxes
// (the empty box, +FLT_MAX to -FLT_MAX, without volumes).
//
// Destroying a space removes its volumes (they stay alive, with no space). A
// dying volume calls RemoveVolume from its destructor, so RemoveVolume may
// not ask the volume for its shape operations. Main thread only.
#include "core/Types.h"
#include "render/RenderObject.h"

class CollisionVolume;

class CollisionSpace : public RenderObject {
 public:
  CollisionSpace();
  ~CollisionSpace() override;

  // Links the volume at the head of the list, counts it and, while the cached
  // box is valid, grows that box by the volume's box.
  virtual void AddVolume(CollisionVolume* volume);
  // Unlinks the volume, counts down and marks the cached box stale.
  virtual void RemoveVolume(CollisionVolume* volume);
  // After the volume moved: links it again and marks the cached box stale.
  virtual void UpdateVolume(CollisionVolume* volume);

  int32 GetSpaceNum() const { return spacenum; }
  void SetSpaceNum(int32 value) { spacenum = value; }
  CollisionVolume* GetFirstVolume() const { return volumes; }
  int32 GetVolumeCount() const { return volumeCount; }

 protected:
  void ComputeAABB() override;

  int32 spacenum = 0;
  CollisionVolume* volumes = nullptr;
  int32 volumeCount = 0;
};

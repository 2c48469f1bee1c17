#include "collision/CollisionClasses.h"

#include "collision/CollisionBox.h"
#include "collision/CollisionPartition.h"
#include "collision/CollisionPlane.h"
#include "collision/CollisionSpace.h"
#include "collision/CollisionSpaceHash.h"
#include "collision/CollisionSpaceSweepnPrune.h"
#include "collision/CollisionSphere.h"
#include "collision/CollisionVolume.h"

namespace {

void (*const kCollisionClassRegistrations[])() = {
    &RegisterCollisionVolumeClass,
    &RegisterCollisionSphereClass,
    &RegisterCollisionBoxClass,
    &RegisterCollisionPlaneClass,
    &RegisterCollisionSpaceClass,
    &RegisterCollisionSpaceHashClass,
    &RegisterCollisionSpaceSweepnPruneClass,
    &RegisterCollisionPartitionClass,
};

}  // namespace

void RegisterCollisionClasses() {
  for (auto registration : kCollisionClassRegistrations) registration();
}

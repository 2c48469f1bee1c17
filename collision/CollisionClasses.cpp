#include "collision/CollisionClasses.h"

#include "collision/CollisionBox.h"
#include "collision/CollisionCapsule.h"
#include "collision/CollisionCylinder.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionPartition.h"
#include "collision/CollisionPlane.h"
#include "collision/CollisionPoint.h"
#include "collision/CollisionRay.h"
#include "collision/CollisionSpace.h"
#include "collision/CollisionSpaceHash.h"
#include "collision/CollisionSpaceSweepnPrune.h"
#include "collision/CollisionSphere.h"
#include "collision/CollisionSurface.h"
#include "collision/CollisionTerrain.h"
#include "collision/CollisionVolume.h"

namespace {

void (*const kCollisionClassRegistrations[])() = {
    &RegisterCollisionVolumeClass,
    &RegisterCollisionSphereClass,
    &RegisterCollisionBoxClass,
    &RegisterCollisionRayClass,
    &RegisterCollisionPointClass,
    &RegisterCollisionCylinderClass,
    &RegisterCollisionCapsuleClass,
    &RegisterCollisionPlaneClass,
    &RegisterCollisionMeshClass,
    &RegisterCollisionSurfaceClass,
    &RegisterCollisionTerrainClass,
    &RegisterCollisionSpaceClass,
    &RegisterCollisionSpaceHashClass,
    &RegisterCollisionSpaceSweepnPruneClass,
    &RegisterCollisionPartitionClass,
};

}  // namespace

void RegisterCollisionClasses() {
  for (auto registration : kCollisionClassRegistrations) registration();
}

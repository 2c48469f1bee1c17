#include "collision/CollisionClasses.h"

#include "collision/shapes/CollisionBox.h"
#include "collision/shapes/CollisionCapsule.h"
#include "collision/shapes/CollisionCylinder.h"
#include "collision/shapes/CollisionMesh.h"
#include "collision/spaces/CollisionPartition.h"
#include "collision/shapes/CollisionPlane.h"
#include "collision/shapes/CollisionPoint.h"
#include "collision/shapes/CollisionRay.h"
#include "collision/spaces/CollisionSpace.h"
#include "collision/spaces/CollisionSpaceHash.h"
#include "collision/spaces/CollisionSpaceSweepnPrune.h"
#include "collision/shapes/CollisionSphere.h"
#include "collision/shapes/CollisionSurface.h"
#include "collision/shapes/CollisionTerrain.h"
#include "collision/shapes/CollisionVolume.h"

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

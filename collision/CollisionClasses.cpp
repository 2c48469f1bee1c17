#include "collision/CollisionClasses.h"

#include "collision/CollisionVolume.h"

namespace {

void (*const kCollisionClassRegistrations[])() = {
    &RegisterCollisionVolumeClass,
};

}  // namespace

void RegisterCollisionClasses() {
  for (auto registration : kCollisionClassRegistrations) registration();
}

#include "collision/CollisionSpace.h"

#include <cfloat>

#include "collision/CollisionVolume.h"

CollisionSpace::CollisionSpace() { ComputeAABB(); }

CollisionSpace::~CollisionSpace() {
  while (volumes) CollisionSpace::RemoveVolume(volumes);
}

void CollisionSpace::AddVolume(CollisionVolume* volume) {
  if (!volume) return;
  volume->LinkToSpace(this, &volumes);
  ++volumeCount;
  if (renderflags & RENDER_CACHE_AABB) aabb.AddBox(volume->GetAABB());
}

void CollisionSpace::RemoveVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  volume->UnlinkFromSpace();
  --volumeCount;
  renderflags &= ~RENDER_CACHE_AABB;
}

void CollisionSpace::UpdateVolume(CollisionVolume* volume) {
  if (!volume || volume->GetSpace() != this) return;
  volume->UnlinkFromSpace();
  volume->LinkToSpace(this, &volumes);
  // The moved volume's box may have shrunk out of the union.
  renderflags &= ~RENDER_CACHE_AABB;
}

void CollisionSpace::ComputeAABB() {
  aabb.Set(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (CollisionVolume* volume = volumes; volume; volume = volume->GetNextInSpace()) aabb.AddBox(volume->GetAABB());
}

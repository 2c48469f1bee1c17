#pragma once
// An ODE trimesh geom over a test mesh's points (moved by an offset) and
// triangles, owning its data; ODE winds counter-clockwise where our face
// normal ((c - a) x (b - a)) winds the other way, so each triangle is turned.
#include <ode/ode.h>

#include <vector>

#include "core/math/Vector.h"

class OdeTrimesh {
 public:
  OdeTrimesh(const std::vector<float3>& points, const std::vector<int3>& triangles, const float3& offset = {}) {
    for (const float3& p : points) vertices_.insert(vertices_.end(), {p.x + offset.x, p.y + offset.y, p.z + offset.z});
    for (const int3& t : triangles) indices_.insert(indices_.end(), {dTriIndex(t.x), dTriIndex(t.z), dTriIndex(t.y)});
    data_ = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data_, vertices_.data(), 3 * sizeof(float), int(points.size()), indices_.data(),
                                int(indices_.size()), 3 * sizeof(dTriIndex));
    geom_ = dCreateTriMesh(nullptr, data_, nullptr, nullptr, nullptr);
  }
  ~OdeTrimesh() {
    dGeomDestroy(geom_);
    dGeomTriMeshDataDestroy(data_);
  }
  OdeTrimesh(const OdeTrimesh&) = delete;
  OdeTrimesh& operator=(const OdeTrimesh&) = delete;

  dGeomID Geom() const { return geom_; }

 private:
  std::vector<float> vertices_;
  std::vector<dTriIndex> indices_;
  dTriMeshDataID data_;
  dGeomID geom_;
};

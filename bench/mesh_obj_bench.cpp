// OBJ loading: a generated file of 100,000 quad faces over a 401 x 251 grid, every
// corner written p/t/n (positions, texture coordinates and normals), read by
// LoadMeshObj into a Mesh on the recording backend (distinct corners found,
// quads fanned into 200,000 triangles, buffers filled, face normals and bounds
// computed), against tinyobjloader parsing and triangulating the same file.
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cstdio>
#include <vector>

#include "MeshBenchSetup.h"
#include "render/Mesh.h"
#include "render/MeshObjFile.h"

namespace {

constexpr int kColumns = 400;
constexpr int kRows = 250;

bool WriteQuadObj(const std::string& path) {
  FILE* obj = std::fopen(path.c_str(), "w");
  if (!obj) return false;
  std::fprintf(obj, "# generated grid\no grid\n");
  for (int row = 0; row <= kRows; ++row)
    for (int column = 0; column <= kColumns; ++column) {
      GridPoint p = GridAt(column, row, kColumns, kRows);
      std::fprintf(obj, "v %f %f %f\n", p.x, p.y, p.z);
    }
  for (int row = 0; row <= kRows; ++row)
    for (int column = 0; column <= kColumns; ++column) {
      GridPoint p = GridAt(column, row, kColumns, kRows);
      std::fprintf(obj, "vt %f %f\n", p.u, p.v);
    }
  for (int row = 0; row <= kRows; ++row)
    for (int column = 0; column <= kColumns; ++column) {
      GridPoint p = GridAt(column, row, kColumns, kRows);
      std::fprintf(obj, "vn %f %f %f\n", p.nx, p.ny, p.nz);
    }
  std::fprintf(obj, "usemtl grid\ns 1\n");
  for (int row = 0; row < kRows; ++row)
    for (int column = 0; column < kColumns; ++column) {
      int a = row * (kColumns + 1) + column + 1, b = a + 1, c = a + kColumns + 2, d = a + kColumns + 1;
      std::fprintf(obj, "f %d/%d/%d %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c, d, d, d);
    }
  return std::fclose(obj) == 0;
}

void BM_LoadMeshObj(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make() || !WriteQuadObj(setup.Path("grid.obj"))) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    Mesh* mesh = new Mesh("", "");
    LoadMeshObj(*mesh, setup.Path("grid.obj").c_str());
    if (mesh->GetTriangleCount() != 2 * kColumns * kRows) state.SkipWithError("the mesh did not load");
    benchmark::DoNotOptimize(mesh->GetSphereRadius());
    mesh->Release();
  }
}
BENCHMARK(BM_LoadMeshObj)->Unit(benchmark::kMillisecond);

void BM_TinyObjLoadQuads(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make() || !WriteQuadObj(setup.Path("grid.obj"))) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    bool loaded = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, setup.Path("grid.obj").c_str());
    if (!loaded || shapes.empty() || shapes[0].mesh.indices.size() != size_t(6 * kColumns * kRows))
      state.SkipWithError("tinyobjloader did not load the grid");
    benchmark::DoNotOptimize(attrib.vertices.data());
  }
}
BENCHMARK(BM_TinyObjLoadQuads)->Unit(benchmark::kMillisecond);

}  // namespace

// Mesh loading and the shared-position index.
//
// Loading: a generated grid of 200,000 triangles (100,651 points with normals and
// texture coordinates) read from the engine's text mesh format into a Mesh on the
// recording backend (buffers filled, face normals and bounds computed), against
// tinyobjloader parsing the same geometry written as OBJ (positions, texture
// coordinates, normals, one face a triangle).
//
// Position index: BuildPositionIndex on 300,000 vertices of 75,000 unshared quads
// (each grid point repeated by up to four quads), against meshoptimizer's
// meshopt_generateVertexRemap over the same 12-byte positions.
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <tiny_obj_loader.h>

#include <cstdio>
#include <vector>

#include "MeshBenchSetup.h"
#include "render/Mesh.h"
#include "render/MeshTextFile.h"

namespace {

constexpr int kColumns = 400;
constexpr int kRows = 250;  // 400 x 250 cells, two triangles each: 200,000 triangles

int PointIndex(int column, int row) { return row * (kColumns + 1) + column; }

// Writes the grid as a ".mesh" file and as an OBJ file of the same geometry.
bool WriteGridFiles(const std::string& meshPath, const std::string& objPath) {
  FILE* mesh = std::fopen(meshPath.c_str(), "w");
  FILE* obj = std::fopen(objPath.c_str(), "w");
  if (!mesh || !obj) return false;
  const int points = (kColumns + 1) * (kRows + 1);
  const int triangles = 2 * kColumns * kRows;
  std::vector<GridPoint> grid;
  for (int row = 0; row <= kRows; ++row)
    for (int column = 0; column <= kColumns; ++column) grid.push_back(GridAt(column, row, kColumns, kRows));
  std::fprintf(mesh, "vertexcount=%d\nindexcount=%d\nvertexformat=(point,normal,uv)\nindexformat=trianglelist\n",
               points, 3 * triangles);
  std::fprintf(mesh, "points=%d\n", points);
  for (const GridPoint& p : grid) std::fprintf(mesh, "\t%f %f %f\n", p.x, p.y, p.z);
  std::fprintf(mesh, "normals=%d\n", points);
  for (const GridPoint& p : grid) std::fprintf(mesh, "\t%f %f %f\n", p.nx, p.ny, p.nz);
  std::fprintf(mesh, "uvs=%d\n", points);
  for (const GridPoint& p : grid) std::fprintf(mesh, "\t%f %f\n", p.u, p.v);
  for (const GridPoint& p : grid) std::fprintf(obj, "v %f %f %f\n", p.x, p.y, p.z);
  for (const GridPoint& p : grid) std::fprintf(obj, "vt %f %f\n", p.u, p.v);
  for (const GridPoint& p : grid) std::fprintf(obj, "vn %f %f %f\n", p.nx, p.ny, p.nz);
  std::fprintf(mesh, "triangles=%d\n", triangles);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      int a = PointIndex(column, row), b = PointIndex(column + 1, row), c = PointIndex(column + 1, row + 1),
          d = PointIndex(column, row + 1);
      std::fprintf(mesh, "\t%d %d %d\n\t%d %d %d\n", a, b, c, a, c, d);
      std::fprintf(obj, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a + 1, a + 1, a + 1, b + 1,
                   b + 1, b + 1, c + 1, c + 1, c + 1, a + 1, a + 1, a + 1, c + 1, c + 1, c + 1, d + 1, d + 1, d + 1);
    }
  }
  bool closed = std::fclose(mesh) == 0;
  return std::fclose(obj) == 0 && closed;
}

void BM_LoadMeshText(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make() || !WriteGridFiles(setup.Path("grid.mesh"), setup.Path("grid.obj"))) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    Mesh* mesh = new Mesh("", "");
    LoadMesh(*mesh, setup.Path("grid.mesh").c_str());
    if (mesh->GetTriangleCount() != 2 * kColumns * kRows) state.SkipWithError("the mesh did not load");
    benchmark::DoNotOptimize(mesh->GetSphereRadius());
    mesh->Release();
  }
}
BENCHMARK(BM_LoadMeshText)->Unit(benchmark::kMillisecond);

void BM_TinyObjLoad(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make() || !WriteGridFiles(setup.Path("grid.mesh"), setup.Path("grid.obj"))) {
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
BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond);

// 75,000 quads of 4 own corners on a 300 x 250 grid: 300,000 vertices, 75,551
// distinct positions.
constexpr int kQuadColumns = 300;
constexpr int kQuadRows = 250;

std::vector<float> QuadCorners() {
  std::vector<float> positions;
  for (int row = 0; row < kQuadRows; ++row) {
    for (int column = 0; column < kQuadColumns; ++column) {
      const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& corner : corners) {
        GridPoint p = GridAt(column + corner[0], row + corner[1], kQuadColumns, kQuadRows);
        positions.insert(positions.end(), {p.x, p.y, p.z});
      }
    }
  }
  return positions;
}

void BM_BuildPositionIndex(benchmark::State& state) {
  MeshBenchSetup setup;
  if (!setup.Make()) {
    state.SkipWithError("setup failed");
    return;
  }
  std::vector<float> positions = QuadCorners();
  const int count = int(positions.size() / 3);
  Mesh* mesh = new Mesh("", "");
  mesh->Init(count, 0, VERTEX_POS);
  for (int i = 0; i < count; ++i)
    mesh->SetVertexPoint(i, float3(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]));
  for (auto _ : state) {
    mesh->BuildPositionIndex();
    benchmark::DoNotOptimize(mesh->GetPositionIndex().data());
  }
  state.counters["distinct"] = double(mesh->GetDistinctPositionCount());
  mesh->Release();
}
BENCHMARK(BM_BuildPositionIndex)->Unit(benchmark::kMillisecond);

void BM_MeshoptVertexRemap(benchmark::State& state) {
  std::vector<float> positions = QuadCorners();
  const size_t count = positions.size() / 3;
  std::vector<unsigned int> remap(count);
  size_t distinct = 0;
  for (auto _ : state) {
    distinct = meshopt_generateVertexRemap(remap.data(), nullptr, count, positions.data(), count, 3 * sizeof(float));
    benchmark::DoNotOptimize(remap.data());
  }
  state.counters["distinct"] = double(distinct);
}
BENCHMARK(BM_MeshoptVertexRemap)->Unit(benchmark::kMillisecond);

}  // namespace

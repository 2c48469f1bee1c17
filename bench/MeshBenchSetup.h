#pragma once
// What the mesh benchmarks share: a render device on the recording backend with
// the buffer kinds installed, a file system on a temporary folder, and a grid
// surface generated the same way for every format (positions, normals and
// texture coordinates per grid point, two triangles per cell).
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/FileSystem.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourceRef.h"

struct MeshBenchSetup {
  std::unique_ptr<DirectX9Device> device;
  FileSystem* fileSystem = nullptr;
  std::filesystem::path folder;

  bool Make() {
    ResetDeviceObjectHooks();
    device = std::make_unique<DirectX9Device>();
    device->SetGfxSystemMaker([] { return std::unique_ptr<platform::GfxSystem>(new platform::RecordingSystem()); });
    if (!device->Init(6, nullptr, 64, 64)) return false;
    InstallDeviceVertexBufferHooks();
    InstallDeviceIndexBufferHooks();
    folder = std::filesystem::temp_directory_path() / ("kavel_mesh_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(folder.c_str());
    ResourceRef::SetFileSystem(nullptr);
    return true;
  }
  ~MeshBenchSetup() {
    device.reset();
    ResetDeviceObjectHooks();
    delete fileSystem;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string Path(const char* name) const { return (folder / name).string(); }
};

// A wavy grid of (columns + 1) x (rows + 1) points.
struct GridPoint {
  float x, y, z, nx, ny, nz, u, v;
};

inline GridPoint GridAt(int column, int row, int columns, int rows) {
  float x = float(column) * 0.1f, z = float(row) * 0.1f;
  float y = 0.25f * std::sin(x * 1.7f) * std::cos(z * 1.3f);
  float nx = -0.25f * 1.7f * std::cos(x * 1.7f) * std::cos(z * 1.3f);
  float nz = 0.25f * 1.3f * std::sin(x * 1.7f) * std::sin(z * 1.3f);
  float length = std::sqrt(nx * nx + 1.0f + nz * nz);
  return {x, y, z, nx / length, 1.0f / length, nz / length, float(column) / float(columns), float(row) / float(rows)};
}

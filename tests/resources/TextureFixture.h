#pragma once
// Fixture of the texture tests: the resource fixture (file system on a
// temporary folder, empty registry, events recorded) with a render device on
// the recording backend behind the textures' rendering seam, the Texture class
// registered, and the render device's notices of replaced textures recorded.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ResourceFixture.h"
#include "core/Types.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"

class DeviceTexture;
class Texture;

class TextureFixture : public ResourceFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // An image file through the codec of the path's extension, pixels given
  // row by row from the top.
  void WriteImage(const std::string& path, int width, int height, const std::vector<uint32>& pixels);
  // A width x height image of one colour.
  void WriteImage(const std::string& path, int width, int height, uint32 colour) {
    WriteImage(path, width, height, std::vector<uint32>(size_t(width) * size_t(height), colour));
  }
  // The device texture's pixels in a rectangle, row by row.
  static std::vector<uint32> Pixels(DeviceTexture* texture, int x, int y, int width, int height);
  // The 16 x 16 placeholder: 2 x 2 cells, magenta where the cell's column and
  // row add up to an odd number, else yellow.
  static std::vector<uint32> Checker();

  std::unique_ptr<platform::RecordingSystem> pendingSystem = std::make_unique<platform::RecordingSystem>();
  platform::RecordingSystem* system = pendingSystem.get();
  std::unique_ptr<DirectX9Device> device;
  // (old, new) pairs the render device was told to re-point meshes from and to.
  static inline std::vector<std::pair<DeviceTexture*, DeviceTexture*>> replaced;
};

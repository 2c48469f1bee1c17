#pragma once
// Fixture of the golden-image tests of drawable nodes on the OpenGL backend
// (headless on Mesa's software renderer, 128 x 128): a render device, the model
// classes on a temporary folder, debug drawing and a scene root; pictures
// written as PNG files into the folder; a camera at (0, 0, -3) with a 60 degree
// view and one render target whose frame is compared with a golden image.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "platform/gfx/GfxSystem.h"
#include "render/RenderTarget.h"
#include "render/device/DirectX9Device.h"
#include "scene/Node.h"

class GlSceneTest : public testing::Test {
 protected:
  static constexpr int kSize = 128;

  void SetUp() override;
  void TearDown() override;

  // A side x side picture of `cells` x `cells` squares, each colour (0xAARRGGBB)
  // given by the cell's column and row.
  void WriteImage(const std::string& name, int side, int cells, uint32 (*colour)(int column, int row));
  RenderTarget* AddTarget();
  // Draws one pass of a new target and compares it with the golden image.
  void ExpectFrame(const char* golden);
  // The same with the stencil cleared too and a half-dark screen sprite last,
  // drawn only where shadow volumes left the stencil set.
  void ExpectStencilShadowFrame(const char* golden);

  LogRecorder log;
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  Node* root = nullptr;

 private:
  platform::GfxBackend previousBackend_ = platform::GfxBackend::OpenGL;
};

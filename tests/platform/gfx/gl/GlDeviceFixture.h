#pragma once
// Fixture of the OpenGL backend tests: a headless 64 x 64 X8R8G8B8 device with an
// automatic D24S8 depth surface, and helpers that draw pre-transformed quads and read
// pixels back. Tests fail (never skip) when no context can be made.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/gl/GlDevice.h"
#include "platform/gfx/gl/GlSystem.h"

class GlDeviceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Pixels of a render-target surface, 0xAARRGGBB, row 0 at the top.
  std::vector<uint32_t> ReadPixels(platform::GfxSurface* target);
  std::vector<uint32_t> ReadBackBuffer();
  // A pre-transformed quad from (x0, y0) to (x1, y1) in pixels at depth z, with a
  // diffuse colour and texture coordinates 0 to 1 across it, drawn from memory.
  void DrawQuad(float x0, float y0, float x1, float y1, float z, uint32_t diffuse);
  // A vertex or pixel program from its assembly (the test fails when it does not
  // assemble or the device refuses it); the caller releases it.
  platform::GfxShader* MakeShader(const std::string& assembly);

  std::unique_ptr<platform::GlSystem> system;
  std::unique_ptr<platform::GlDevice> device;
};

// True when every channel of a and b differs by at most `tolerance`.
bool NearColor(uint32_t a, uint32_t b, int tolerance = 2);

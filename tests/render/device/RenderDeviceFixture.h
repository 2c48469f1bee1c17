#pragma once
// Fixture of the render-device tests: a DirectX9Device on a recording system the
// test keeps controlling (capabilities, display mode, formats, injected failures,
// the call log), with the device-object hooks emptied before and after each test.
//   TEST_F(RenderDeviceTest, ...) { ASSERT_TRUE(Init(6, 640, 480)); EXPECT_TRUE(Logged("...")); }
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "platform/gfx/recording/RecordingDevice.h"
#include "render/device/DirectX9Device.h"

class RenderDeviceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  bool Init(uint32_t flags, int width, int height) { return device->Init(flags, nullptr, width, height); }
  platform::RecordingDevice* Gfx() const { return static_cast<platform::RecordingDevice*>(device->GetGfxDevice()); }

  uint32_t RenderState(platform::GfxRenderState state) const;
  uint32_t StageState(uint32_t stage, platform::GfxStageState state) const;
  uint32_t SamplerState(uint32_t sampler, platform::GfxSamplerState state) const;
  Matrix4 DeviceTransform(platform::GfxTransformState state) const;
  // The stage, sampler, render states and material every successful Init leaves.
  void ExpectDefaultStates() const;

  bool Logged(const std::string& line) const { return system->CallLog().Contains(line); }
  size_t Mark() const { return system->CallLog().Lines().size(); }
  std::vector<std::string> LinesSince(size_t mark) const { return system->CallLog().LinesFrom(mark); }

  LogRecorder log;
  std::unique_ptr<platform::RecordingSystem> pendingSystem = std::make_unique<platform::RecordingSystem>();
  platform::RecordingSystem* system = pendingSystem.get();
  std::unique_ptr<DirectX9Device> device;
};

// Element-wise comparison within a tolerance, with the matrices printed on failure.
testing::AssertionResult MatricesNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f);

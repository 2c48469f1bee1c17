// The shader settings node: components following the shader's property, a
// node without a shader, and on llvmpipe the average colour of a one-colour
// frame (the RESULT and TEMP pair of a device that makes them), the small
// target made once, (0, 0, 0) without a TEMP target, and the render target in
// force before the measure set again after it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/LogRecorder.h"
#include "core/GlobalState.h"
#include "platform/gfx/GfxSystem.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceObjectKinds.h"
#include "render/device/DirectX9Device.h"
#include "resources/ResourcesSubsystem.h"
#include "scene/SceneSubsystem.h"
#include "ModelFixture.h"
#include "core/ClassType.h"
#include "platform/gfx/GfxDevice.h"
#include "render/EffectShader.h"
#include "render/ShaderSettings.h"
#include "render/device/DeviceShader.h"
#include "render/device/DeviceTexture.h"

namespace {

class ShaderSettingsTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterEffectShaderClass();
    RegisterShaderSettingsClass();
  }
  ShaderSettings* Make(const char* shader) {
    auto* node = static_cast<ShaderSettings*>(ShaderSettings::ClassRecord->CreateInstance());
    if (shader) node->SetPixelShaderName(shader);
    node->AttachAsLastChild(root);
    return node;
  }
};

TEST_F(ShaderSettingsTest, AComponentJoinsWhatOthersSetOnTheShader) {
  ShaderSettings* other = Make("res://op_copy.psh");
  other->SetX(5);
  other->SetY(6);
  other->SetZ(7);
  other->SetW(8);
  ShaderSettings* node = Make("res://op_copy.psh");
  node->SetY(2.0f);
  EXPECT_EQ(node->GetShaderProperty(), float4(5, 2, 7, 8));
  EXPECT_EQ(node->GetShader()->GetDeviceShader()->GetShaderProperty(), float4(5, 2, 7, 8));
  EXPECT_STREQ(node->GetPixelShaderName(), "res://op_copy.psh");
}

TEST_F(ShaderSettingsTest, WithoutAShaderOnlyTheComponentChanges) {
  ShaderSettings* node = Make(nullptr);
  node->SetZ(3.0f);
  EXPECT_EQ(node->GetShaderProperty(), float4(1, 1, 3, 1));
  EXPECT_STREQ(node->GetPixelShaderName(), "");
  // The recording device made no RESULT or TEMP target: nothing to measure.
  EXPECT_EQ(node->GetAverageScreenColor(), float3(0, 0, 0));
  EXPECT_EQ(ShaderSettings::ClassRecord->GetCategory(), "Gfx");
}

// A device on the OpenGL backend that makes RESULT and TEMP (their texture
// services go in before Init), 128 x 128.
class ShaderSettingsGlTest : public testing::Test {
 protected:
  static constexpr int kSize = 128;
  void SetUp() override {
    RegisterResourcesSubsystem();
    RegisterSceneSubsystem();
    ResetGlobalState();
    ResetDeviceObjectHooks();
    previousBackend_ = platform::GetGfxBackend();
    platform::SelectGfxBackend(platform::GfxBackend::OpenGL);
    InstallDeviceObjectKinds();
    ASSERT_TRUE(device->Init(INIT_DEPTH | INIT_STENCIL | INIT_POW2_DEPTH, nullptr, kSize, kSize))
        << device->GetLastError();
    RegisterEffectShaderClass();
    RegisterShaderSettingsClass();
  }
  void TearDown() override {
    if (node) node->Destroy();
    ResetGlobalState();
    device.reset();
    ResetDeviceObjectHooks();
    platform::SelectGfxBackend(previousBackend_);
  }

  LogRecorder log;
  std::unique_ptr<DirectX9Device> device = std::make_unique<DirectX9Device>();
  ShaderSettings* node = nullptr;
  platform::GfxBackend previousBackend_ = platform::GfxBackend::OpenGL;
};

TEST_F(ShaderSettingsGlTest, AOneColourFrameAveragesToThatColour) {
  ASSERT_NE(device->GetTempTarget(), nullptr);
  node = static_cast<ShaderSettings*>(ShaderSettings::ClassRecord->CreateInstance());
  // A red frame: drawn into RESULT, which EndScene shows and swaps into TEMP.
  ASSERT_TRUE(device->BeginScene());
  device->Clear(CLEAR_TARGET, 0xFFFF0000);
  device->EndScene();

  // The measure sets the render target it found back.
  platform::GfxSurface* before = nullptr;
  GetCurrentGfxDevice()->GetRenderTarget(0, &before);
  const float3 average = node->GetAverageScreenColor();
  EXPECT_NEAR(average.x, 1.0f, 1.0f / 255.0f);
  EXPECT_NEAR(average.y, 0.0f, 1.0f / 255.0f);
  EXPECT_NEAR(average.z, 0.0f, 1.0f / 255.0f);
  platform::GfxSurface* after = nullptr;
  GetCurrentGfxDevice()->GetRenderTarget(0, &after);
  EXPECT_EQ(after, before);
  if (before) before->Release();
  if (after) after->Release();

  DeviceTexture* small = node->GetAverageTexture();
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->GetSize(), int2(kAverageTextureSide, kAverageTextureSide));
  node->GetAverageScreenColor();
  EXPECT_EQ(node->GetAverageTexture(), small) << "made once";
}

}  // namespace

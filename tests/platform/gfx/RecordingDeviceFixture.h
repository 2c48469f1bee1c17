#pragma once
// Fixture of the device-layer tests: a recording system and a 640 x 480 device with
// an automatic D24S8 depth surface, the call log, and the layer's messages caught.
//   TEST_F(RecordingDeviceTest, ...) { device->SetRenderState(...); EXPECT_TRUE(Logged("...")); }
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxMessages.h"
#include "platform/gfx/recording/RecordingDevice.h"

class GfxMessageCatcher {
 public:
  GfxMessageCatcher() : previous_(platform::SetGfxMessageHook(&Catch)) { Messages().clear(); }
  ~GfxMessageCatcher() { platform::SetGfxMessageHook(previous_); }
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  // True when a caught message contains `part`.
  bool Caught(const std::string& part) const;

 private:
  static void Catch(platform::GfxMessageLevel, const char* text) { Messages().push_back(text); }
  platform::GfxMessageHook previous_;
};

class RecordingDeviceTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A device of the system made with `parameters`; fails the test when none is made.
  // `obtained` receives the parameters as the device wrote them back.
  std::unique_ptr<platform::RecordingDevice> MakeDevice(platform::GfxPresentParameters parameters,
                                                        platform::GfxPresentParameters* obtained = nullptr);
  static platform::GfxPresentParameters WindowedParameters();

  bool Logged(const std::string& line) const { return system.CallLog().Contains(line); }
  std::vector<std::string> LinesSince(size_t mark) const { return system.CallLog().LinesFrom(mark); }
  size_t Mark() const { return system.CallLog().Lines().size(); }

  // A managed A8R8G8B8 texture whose texels hold 0xFF000000 + their index.
  platform::GfxTexture* MakeFilledTexture(uint32_t width, uint32_t height);
  // A vertex buffer of `count` Xyz|Diffuse vertices, bound to stream 0 with its format.
  platform::GfxVertexBuffer* BindVertices(uint32_t count);
  // A 16-bit index buffer holding `indices`, bound.
  platform::GfxIndexBuffer* BindIndices(const std::vector<uint16_t>& indices);

  GfxMessageCatcher messages;
  platform::RecordingSystem system;
  std::unique_ptr<platform::RecordingDevice> device;
};

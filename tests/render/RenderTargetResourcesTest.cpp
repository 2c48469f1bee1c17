// The resource properties of a render target: "shader" becomes the device's
// global shader (and stops being it when the target dies), "bmp" is stored by
// name and announced with "propertychange".
#include <gtest/gtest.h>

#include "RenderTargetFixture.h"
#include "common/TempFolder.h"
#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/ScriptFunction.h"
#include "render/EffectShader.h"
#include "render/device/DeviceShader.h"
#include "resources/Texture.h"
#include "scene/NamedEvents.h"

namespace {

// Counts the "propertychange" events it hears.
class ChangeListener : public Entity {
 public:
  // Set in SetUp when the class is registered; GetClass hands it back.
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  // Counts each propertychange event, whatever entity it names.
  void OnPropertyChange(Word*) { ++heard; }
  int heard = 0;
};

class RenderTargetResourcesTest : public RenderPassTest {
 protected:
  void SetUp() override {
    RenderPassTest::SetUp();
    InstallDeviceShaderHooks();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    ResourceRef::SetFileSystem(nullptr);
    RegisterEffectShaderClass();
    RegisterTextureClass();
    // The class record and its propertychange handler let the subscribed listener receive the
    // event through OnPropertyChange.
    auto* type = new ClassType("ChangeListener", nullptr, &ChangeListener::ClassRecord);
    ChangeListener::ClassRecord = type;
    type->SetParent(Entity::ClassRecord);
    type->AddMethod("propertychange(entity)", Native<&ChangeListener::OnPropertyChange>, FUNCTION_HANDLER);
    listener = new ChangeListener;
    SubscribeToEvent("propertychange", listener);
  }
  void TearDown() override {
    delete listener;
    RenderPassTest::TearDown();
    ResourceRef::ClearRegistry();
    delete fileSystem;
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  ChangeListener* listener = nullptr;
};

TEST_F(RenderTargetResourcesTest, TheShaderIsTheDevicesGlobalShaderWhileTheTargetHoldsIt) {
  RenderTarget* target = AddTarget(nullptr);
  // A name with no file behind it still yields a shader with a device shader, which becomes the
  // device's global shader.
  target->SetShader("res://missing.psh");
  EffectShader* shader = target->GetShader();
  ASSERT_NE(shader, nullptr);
  ASSERT_NE(shader->GetDeviceShader(), nullptr);
  EXPECT_EQ(device->GetGlobalShader(), shader->GetDeviceShader());
  EXPECT_STREQ(target->GetShaderName(), "res://missing.psh");
  int references = shader->GetRefCount();
  // Setting the same name again does not take another reference.
  target->SetShader("res://missing.psh");
  EXPECT_EQ(shader->GetRefCount(), references);

  // An empty name drops the shader, removes the global shader from the device and clears the name.
  target->SetShader("");
  EXPECT_EQ(target->GetShader(), nullptr);
  EXPECT_EQ(device->GetGlobalShader(), nullptr);
  EXPECT_STREQ(target->GetShaderName(), "");

  // A dying target takes its shader off the device.
  target->SetShader("res://missing.psh");
  ASSERT_NE(device->GetGlobalShader(), nullptr);
  target->Destroy();
  EXPECT_EQ(device->GetGlobalShader(), nullptr);
}

TEST_F(RenderTargetResourcesTest, TheTextureIsKeptByNameAndAnnounced) {
  RenderTarget* target = AddTarget(nullptr);
  target->SetTexture("sky.bmp");
  Texture* first = target->GetTexture();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(target->GetTextureName(), "sky.bmp");
  EXPECT_EQ(listener->heard, 1);
  // The extra reference keeps the first texture readable after the target releases it; the change
  // of name drops exactly one reference and announces it once more.
  first->AddRef();
  int references = first->GetRefCount();
  target->SetTexture("other.bmp");
  EXPECT_EQ(first->GetRefCount(), references - 1);
  EXPECT_STREQ(target->GetTextureName(), "other.bmp");
  EXPECT_EQ(listener->heard, 2);
  first->Release();
  target->SetTexture("");
  EXPECT_EQ(target->GetTexture(), nullptr);
  EXPECT_STREQ(target->GetTextureName(), "");
}

}  // namespace

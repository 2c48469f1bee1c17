// Effect shaders on the recording backend: the "_raw" program beside the named
// file, the error box of each failure with the built-in program in place,
// unknown extensions, reloads, and no render device.
#include "render/EffectShader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "core/GlobalState.h"
#include "core/ReaderStream.h"
#include "render/device/DeviceShader.h"
#include "render/device/RenderDeviceFixture.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourcesSubsystem.h"

namespace {

class EffectShaderTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    // The resources subsystem is registered and global state reset before the device fixture sets
    // up; the device shader hooks are installed after it.
    RegisterResourcesSubsystem();
    ResetGlobalState();
    RenderDeviceTest::SetUp();
    InstallDeviceShaderHooks();
    ASSERT_TRUE(Init(6, 640, 480));
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
    ResourceRef::SetFileSystem(nullptr);
    RegisterEffectShaderClass();
    std::unique_ptr<ReaderStream> builtIn(fileSystem->OpenRead("res://missing.psh_raw", READ_BINARY));
    ASSERT_NE(builtIn, nullptr);
    // The buffer is sized from the stream's reported size and filled by one Read.
    missingProgram.assign(size_t(builtIn->GetSize()), '\0');
    builtIn->Read(missingProgram.data(), builtIn->GetSize());
    ASSERT_FALSE(missingProgram.empty());
    // Boxes and answers left over from setup are cleared, so each test sees only its own.
    DialogAnswerer::Instance().Reset();
  }
  void TearDown() override {
    ResourceRef::ClearRegistry();
    // Every answer queued with Expect must have been used by a box before the test ends.
    EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u);
    DialogAnswerer::Instance().Reset();
    RenderDeviceTest::TearDown();
    // The file system is deleted only after the device fixture has torn down.
    delete fileSystem;
  }

  // The built-in program is told apart by the name the device shader holds.
  static void ExpectBuiltIn(EffectShader* shader) {
    ASSERT_NE(shader->GetDeviceShader(), nullptr);
    EXPECT_EQ(shader->GetDeviceShader()->GetName(), "res://missing.psh_raw");
    EXPECT_NE(shader->GetDeviceShader()->GetPixelShader(), nullptr);
  }

  TempFolder temp;
  FileSystem* fileSystem = nullptr;
  std::string missingProgram;
};

// A name ending ".psh" loads the program stored beside it with "_raw" appended. The device shader
// carries that file's name, not the built-in one.
TEST_F(EffectShaderTest, NamedFileLoadsItsRawProgram) {
  temp.Write("shaders/glow.psh_raw", missingProgram);
  EffectShader* shader = GetEffectShaderResource("shaders/glow.psh", nullptr);
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(shader->GetState(), RESOURCE_LOADED);
  EXPECT_EQ(shader->GetDeviceShader()->GetName(), "shaders/glow.psh_raw");
  EXPECT_NE(shader->GetDeviceShader()->GetPixelShader(), nullptr);
  shader->Release();
}

TEST_F(EffectShaderTest, FailuresShowTheBoxAndKeepTheBuiltInProgram) {
  struct Case {
    const char* name;
    const char* rawFile;  // written beside it when not null
    std::string bytes;
    std::string boxText;
  };
  // The three failures are no raw file, a raw file whose bytes are not a program, and an empty raw
  // file. The box text is the name, a colon and the reason.
  const Case cases[] = {
      {"x.psh", nullptr, "", "x.psh: the file could not be opened"},
      {"bad.psh", "bad.psh_raw", "not a token stream", "bad.psh: Failed to load pre-compiled shader: 'bad.psh_raw'"},
      {"a.psh", "a.psh_raw", "", "a.psh: Failed to load pre-compiled shader: 'a.psh_raw'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    if (c.rawFile) temp.Write(c.rawFile, c.bytes);
    // Queues the answer for the one box each failure shows.
    DialogAnswerer::Instance().Expect(0);
    // Every name has a registered extension, so the registry constructs it.
    EffectShader* shader = GetEffectShaderResource(c.name, nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetState(), RESOURCE_LOAD_ERROR);
    ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
    EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Effect shader error");
    EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text, c.boxText);
    EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].buttons, "OK");
    // A load failure of a known extension is shown in a box and not logged as an unknown format.
    EXPECT_FALSE(log.Contains("Unknown effect-shader format"));
    ExpectBuiltIn(shader);
    shader->Release();
    // Reset between cases so Shown() holds only the next case's box.
    DialogAnswerer::Instance().Reset();
  }
}

TEST_F(EffectShaderTest, ExtensionCaseDoesNotMatter) {
  LogRecorder log;
  temp.Write("a.FX_raw", "bytes");
  DialogAnswerer::Instance().Expect(0);
  // Built directly rather than through the registry, so the constructor's own load is what runs
  // here.
  EffectShader* shader = new EffectShader("a.FX", nullptr);
  EXPECT_FALSE(log.Contains("Unknown effect-shader format"));
  // The program beside an effect file is read whatever the case; these bytes are no program.
  EXPECT_EQ(DialogAnswerer::Instance().Shown().at(0).text, "a.FX: Failed to load pre-compiled shader: 'a.FX_raw'");
  shader->Release();
}

TEST_F(EffectShaderTest, UnknownExtensionIsLoggedWithoutABox) {
  LogRecorder log;
  EffectShader* shader = new EffectShader("glow.txt", nullptr);
  // A ".txt" name is only logged: no box is shown, yet the state is a load error and the built-in
  // program is in place.
  EXPECT_TRUE(log.Contains("Unknown effect-shader format: 'glow.txt'"));
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
  EXPECT_EQ(shader->GetState(), RESOURCE_LOAD_ERROR);
  ExpectBuiltIn(shader);
  shader->Release();
}

TEST_F(EffectShaderTest, ReloadReadsTheRawProgramAgain) {
  temp.Write("glow.psh_raw", missingProgram);
  EffectShader* shader = GetEffectShaderResource("glow.psh", nullptr);
  // Load runs again on a shader the registry already loaded, and reads the raw file anew.
  shader->Load();
  EXPECT_EQ(shader->GetState(), RESOURCE_LOADED);
  EXPECT_EQ(shader->GetDeviceShader()->GetName(), "glow.psh_raw");
  EXPECT_NE(shader->GetDeviceShader()->GetPixelShader(), nullptr);

  // A damaged program on reload: the box, state 3, the built-in program.
  temp.Write("glow.psh_raw", "garbage");
  DialogAnswerer::Instance().Expect(0);
  shader->Load();
  EXPECT_EQ(shader->GetState(), RESOURCE_LOAD_ERROR);
  EXPECT_EQ(DialogAnswerer::Instance().Shown().at(0).text,
            "glow.psh: Failed to load pre-compiled shader: 'glow.psh_raw'");
  ExpectBuiltIn(shader);
  shader->Release();
}

TEST_F(EffectShaderTest, UnresolvedNameGetsTheBuiltInProgramFromTheRegistry) {
  LogRecorder log;
  // "fx" is not a registered extension, so a missing file is not constructed.
  EffectShader* shader = GetEffectShaderResource("nowhere/none.fx", nullptr);
  ASSERT_NE(shader, nullptr);
  // A missing file gives RESOURCE_FILE_MISSING, not the RESOURCE_LOAD_ERROR of a file that fails
  // to load.
  EXPECT_TRUE(log.Contains("Missing resource"));
  EXPECT_EQ(shader->GetState(), RESOURCE_FILE_MISSING);
  ExpectBuiltIn(shader);
  shader->Release();
}

TEST_F(EffectShaderTest, WithoutARenderDeviceNothingLoads) {
  temp.Write("glow.psh_raw", missingProgram);
  // With the render device gone, the constructor creates no device shader and shows no box, yet
  // reports RESOURCE_LOADED.
  device.reset();
  EffectShader* shader = new EffectShader("glow.psh", nullptr);
  EXPECT_EQ(shader->GetDeviceShader(), nullptr);
  EXPECT_EQ(shader->GetState(), RESOURCE_LOADED);
  EXPECT_TRUE(DialogAnswerer::Instance().Shown().empty());
  shader->Release();
}

}  // namespace

// DeviceShader on the recording device: the extension rules and their texts,
// damaged token streams, Begin and End, the constant map and the register setters,
// and programs across a device reset. Programs are written as assembly.
#include <memory>

#include "RenderDeviceFixture.h"
#include "platform/gfx/shader/ShaderAssembly.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceShader.h"

using namespace platform;

namespace {

// A failed assembly is reported with the assembler's text, and whatever tokens were produced are
// returned.
std::vector<uint32_t> Assemble(const char* text) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(AssembleShader(text, tokens, error)) << error;
  return tokens;
}

// A vertex program moving v0 through the 4 x 4 matrix in c0 to c3 into oPos.
const char kVertexProgram[] = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";
// A pixel program that defines c0 and writes it to r0 as the output colour.
const char kPixelProgram[] = "ps_1_1\ndef c0, 1, 0, 1, 1\nmov r0, c0\n";

class DeviceShaderTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceShaderHooks();
    vertexTokens = Assemble(kVertexProgram);
    pixelTokens = Assemble(kPixelProgram);
  }
  std::unique_ptr<DeviceShader> Make() { return std::unique_ptr<DeviceShader>(device->CreateShader()); }
  // Load takes the size in bytes, four per 32-bit token.
  bool Load(DeviceShader& shader, const std::vector<uint32_t>& tokens, const char* name) {
    return shader.Load(tokens.data(), tokens.size() * 4, name, nullptr);
  }
  std::unique_ptr<DeviceShader> MakePixel() {
    auto shader = Make();
    EXPECT_TRUE(Load(*shader, pixelTokens, "glow.psh_raw"));
    return shader;
  }
  std::unique_ptr<DeviceShader> MakeVertex() {
    auto shader = Make();
    EXPECT_TRUE(Load(*shader, vertexTokens, "extrude.vsh_raw"));
    return shader;
  }
  // Reads one four-float register back from the recording device.
  float4 PixelRegister(uint32_t index) const {
    float values[4];
    Gfx()->GetPixelShaderConstantF(index, values, 1);
    return float4(values[0], values[1], values[2], values[3]);
  }
  float4 VertexRegister(uint32_t index) const {
    float values[4];
    Gfx()->GetVertexShaderConstantF(index, values, 1);
    return float4(values[0], values[1], values[2], values[3]);
  }

  std::vector<uint32_t> vertexTokens, pixelTokens;
};

// Raw vertex and pixel programs load whatever the case of the extension and with a directory; fx,
// vsh and psh sources are refused with their own texts; anything else is unknown.
TEST_F(DeviceShaderTest, ExtensionsDecideWhatLoads) {
  struct Case {
    const char* name;
    bool vertexTokens;
    bool loads, vertex, pixel;
    const char* error;
  };
  const Case cases[] = {
      {"a/b.fx", false, false, false, false, "Shader fx format is not allowed in this editor version."},
      {"b.vsh", true, false, false, false,
       "Vertex-shader vsh format is not allowed in this editor version (shader compiler not present)."},
      {"b.PSH", false, false, false, false,
       "Pixel-shader psh format is not allowed in this editor version (shader compiler not present)."},
      {"shaders/b.VSH_RAW", true, true, true, false, ""},
      {"b.psh_raw", false, true, false, true, ""},
      {"x.txt", false, false, false, false, "Unknown file format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto shader = Make();
    // A program held and an error text from before: both must be replaced.
    ASSERT_TRUE(Load(*shader, pixelTokens, "old.psh_raw"));
    shader->SetShaderProperty(float4(1, 1, 1, 1));
    EXPECT_EQ(Load(*shader, c.vertexTokens ? vertexTokens : pixelTokens, c.name), c.loads);
    EXPECT_EQ(shader->GetVertexShader() != nullptr, c.vertex);
    EXPECT_EQ(shader->GetPixelShader() != nullptr, c.pixel);
    EXPECT_STREQ(shader->GetLastError(), c.error);
    // The name is kept even when the load fails.
    EXPECT_EQ(shader->GetName(), c.name);
    if (!c.loads) {
      EXPECT_TRUE(log.Contains(std::string("DeviceShader::Load: ") + c.error));
    }
  }
}

TEST_F(DeviceShaderTest, NameWithoutExtensionFailsKeepingTheOldText) {
  auto shader = MakePixel();
  EXPECT_FALSE(Load(*shader, pixelTokens, "notes.txt"));
  ASSERT_TRUE(Load(*shader, pixelTokens, "glow.psh_raw"));
  // Leaves the fx refusal as the last error text.
  shader->Load(nullptr, 0, "odd.fx", nullptr);
  size_t logLines = log.Lines().size();
  // A name with no extension drops the program but writes no new error text and no log line.
  EXPECT_FALSE(Load(*shader, pixelTokens, "shaders/glow"));
  EXPECT_STREQ(shader->GetLastError(), "Shader fx format is not allowed in this editor version.");
  EXPECT_EQ(shader->GetPixelShader(), nullptr);
  EXPECT_EQ(log.Lines().size(), logLines);
}

TEST_F(DeviceShaderTest, ShaderExtensionsAreTheTwoSourceKinds) {
  struct Case {
    const char* extension;
    bool is;
  };
  const Case cases[] = {{"vsh", true}, {"PSH", true}, {"Vsh", true}, {"fx", false},
                        {"vsh_raw", false}, {"psh_raw", false}, {"", false}, {"txt", false}};
  // Only the vsh and psh source extensions count, in any case; raw, fx, empty and other extensions
  // do not.
  for (const Case& c : cases) EXPECT_EQ(DeviceShader::IsShaderExtension(c.extension), c.is) << c.extension;
  EXPECT_FALSE(Make()->AcceptsSource());
}

TEST_F(DeviceShaderTest, DamagedTokenStreamsFailWithTheFileName) {
  // Dropping the last token leaves the stream with no end token.
  std::vector<uint32_t> truncated(pixelTokens.begin(), pixelTokens.end() - 1);  // no end token
  // A vertex program under a pixel-program name.
  std::vector<uint32_t> wrongKind = vertexTokens;
  std::vector<uint32_t> garbage = {0xFFFF0101, 0x12345678, 0x0000FFFF};
  for (const std::vector<uint32_t>* tokens : {&truncated, &wrongKind, &garbage}) {
    auto shader = Make();
    EXPECT_FALSE(Load(*shader, *tokens, "x.psh_raw"));
    EXPECT_STREQ(shader->GetLastError(), "Failed to load pre-compiled shader: 'x.psh_raw'");
    EXPECT_EQ(shader->GetPixelShader(), nullptr);
    EXPECT_EQ(shader->GetVertexShader(), nullptr);
  }
  auto shader = Make();
  // No tokens at all fail in the same way, with the name quoted.
  EXPECT_FALSE(shader->Load(nullptr, 0, "empty.vsh_raw", nullptr));
  EXPECT_STREQ(shader->GetLastError(), "Failed to load pre-compiled shader: 'empty.vsh_raw'");
  EXPECT_TRUE(log.Contains("DeviceShader::Load: Failed to load pre-compiled shader: 'x.psh_raw'"));
}

TEST_F(DeviceShaderTest, BeginBindsTheProgramItHoldsAndEndUnbindsIt) {
  auto empty = Make();
  size_t mark = Mark();
  // A shader holding no program begins with 0, does not bind and writes no calls.
  EXPECT_EQ(empty->Begin(), 0);
  EXPECT_FALSE(empty->Bind());
  empty->End();
  EXPECT_TRUE(LinesSince(mark).empty());

  auto pixel = MakePixel();
  auto vertex = MakeVertex();
  std::string p = pixel->GetPixelShader()->LogName(), v = vertex->GetVertexShader()->LogName();
  mark = Mark();
  EXPECT_EQ(pixel->Begin(), 1);
  pixel->End();
  EXPECT_EQ(vertex->Begin(), 1);
  vertex->End();
  // Begin binds the one program the shader holds and returns 1; End unbinds only that kind.
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"SetPixelShader(" + p + ")", "SetPixelShader(null)",
                                                         "SetVertexShader(" + v + ")", "SetVertexShader(null)"}));
  // Loading again replaces the program.
  ASSERT_TRUE(Load(*pixel, vertexTokens, "now.vsh_raw"));
  EXPECT_EQ(pixel->GetPixelShader(), nullptr);
  EXPECT_NE(pixel->GetVertexShader(), nullptr);
}

TEST_F(DeviceShaderTest, ConstantNumbersMapToTheirRegisters) {
  // Register of each constant number, e.g. number 1 writes register 7.
  const uint32_t registers[kShaderConstantCount] = {0, 7, 6, 4, 5, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
  auto shader = MakePixel();
  for (int number = 0; number < kShaderConstantCount; ++number) {
    SCOPED_TRACE(number);
    size_t mark = Mark();
    shader->SetVectorConstant(number, float4(float(number), 1, 2, 3));
    EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"SetPixelShaderConstantF(" +
                                                           std::to_string(registers[number]) + ", 1)"}));
    EXPECT_EQ(PixelRegister(registers[number]), float4(float(number), 1, 2, 3));
  }
  Matrix4 matrix;
  for (int i = 0; i < 16; ++i) matrix.m[i] = float(i);
  size_t mark = Mark();
  // Number 1 starts at register 7 and takes four, so register 10 holds the last row, m[12] to
  // m[15].
  shader->SetMatrixConstant(1, matrix);
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"SetPixelShaderConstantF(7, 4)"}));
  EXPECT_EQ(PixelRegister(10), float4(12, 13, 14, 15));

  // Numbers outside the map are refused, not read past it.
  mark = Mark();
  // 17 is one past the map and -1 before it; both are logged and write nothing.
  shader->SetVectorConstant(17, float4(1, 1, 1, 1));
  shader->SetMatrixConstant(-1, matrix);
  EXPECT_TRUE(LinesSince(mark).empty());
  EXPECT_TRUE(log.Contains("DeviceShader::SetVectorConstant: there is no shader constant 17"));
  EXPECT_TRUE(log.Contains("DeviceShader::SetMatrixConstant: there is no shader constant -1"));
}

TEST_F(DeviceShaderTest, ScalarAndColourGoToTheirFixedRegisters) {
  auto shader = MakePixel();
  // Numbers 9 here go to fixed registers, not through the constant map: the scalar fills all four
  // lanes of register 6.
  shader->SetScalarConstant(9, 0.5f);
  EXPECT_EQ(PixelRegister(6), float4(0.5f, 0.5f, 0.5f, 0.5f));
  shader->SetColorConstant(9, 0x80FF3300, 0.25f);
  // 0x80FF3300 gives red 1, green 0x33 / 255 and blue 0; alpha is the argument 0.25, not the
  // colour's top byte.
  EXPECT_EQ(PixelRegister(4), float4(1.0f, 0x33 / 255.0f, 0.0f, 0.25f));
}

TEST_F(DeviceShaderTest, ConstantSettersOnAVertexProgramDoNothing) {
  auto shader = MakeVertex();
  size_t mark = Mark();
  size_t logLines = log.Lines().size();
  shader->SetMatrixConstant(0, Matrix4());
  shader->SetVectorConstant(2, float4(1, 2, 3, 4));
  shader->SetScalarConstant(2, 1);
  shader->SetColorConstant(3, 0xFFFFFFFF, 1);
  // Even a number past the map is neither logged nor written on a vertex program.
  shader->SetVectorConstant(40, float4(1, 2, 3, 4));
  EXPECT_TRUE(LinesSince(mark).empty());
  EXPECT_EQ(log.Lines().size(), logLines);
}

TEST_F(DeviceShaderTest, RegisterSettersWriteIntoTheProgramHeld) {
  auto vertex = MakeVertex();
  auto pixel = MakePixel();
  Matrix4 matrix;
  for (int i = 0; i < 16; ++i) matrix.m[i] = float(i + 1);
  size_t mark = Mark();
  vertex->SetRegisterVector(8, float4(1, 2.5f, 0, 0));
  // Register setters write at the given register; a matrix at 0 fills 0 to 3, so register 3 holds
  // 13 to 16.
  vertex->SetRegisterMatrix(0, matrix);
  pixel->SetRegisterVector(9, float4(3, 4, 5, 6));
  pixel->SetRegisterMatrix(10, matrix);
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"SetVertexShaderConstantF(8, 1)", "SetVertexShaderConstantF(0, 4)",
                                                         "SetPixelShaderConstantF(9, 1)", "SetPixelShaderConstantF(10, 4)"}));
  EXPECT_EQ(VertexRegister(8), float4(1, 2.5f, 0, 0));
  EXPECT_EQ(VertexRegister(3), float4(13, 14, 15, 16));
  EXPECT_EQ(PixelRegister(9), float4(3, 4, 5, 6));
  // The pixel matrix at 10 puts its second row, 5 to 8, in register 11.
  EXPECT_EQ(PixelRegister(11), float4(5, 6, 7, 8));

  pixel->SetShaderProperty(float4(1, 2, 3, 4));
  EXPECT_EQ(pixel->GetShaderProperty(), float4(1, 2, 3, 4));
  // The property is per shader and starts at zero.
  EXPECT_EQ(vertex->GetShaderProperty(), float4(0, 0, 0, 0));
}

TEST_F(DeviceShaderTest, ProgramsSurviveADeviceReset) {
  auto pixel = MakePixel();
  auto vertex = MakeVertex();
  GfxShader* before = pixel->GetPixelShader();
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  ASSERT_TRUE(device->ResetDevice());
  // The reset keeps the same program object, and Begin binds it again.
  EXPECT_EQ(pixel->GetPixelShader(), before);
  size_t mark = Mark();
  EXPECT_EQ(pixel->Begin(), 1);
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{"SetPixelShader(" + before->LogName() + ")"}));
  // Both shaders made in this test are still live.
  EXPECT_EQ(DeviceShader::LiveCount(), 2u);
}

TEST_F(DeviceShaderTest, ShadersOutlivingTheDeviceLetGoOfTheirPrograms) {
  auto pixel = MakePixel();
  device.reset();
  // Destroying the device releases the program, after which Begin returns 0.
  EXPECT_EQ(pixel->GetPixelShader(), nullptr);
  EXPECT_EQ(pixel->Begin(), 0);
}

}  // namespace

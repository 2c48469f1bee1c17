// Vertex layouts by format, DeviceVertexBuffer's element access, Reserve and Append,
// and what reaches the recording device: uploads, locks and a device reset.
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "RenderDeviceFixture.h"
#include "platform/gfx/GfxStateInfo.h"
#include "render/device/DeviceObjectHooks.h"
#include "render/device/DeviceVertexBuffer.h"

using namespace platform;

namespace {

std::string ElementsText(const std::vector<GfxVertexElement>& elements) {
  std::string text;
  for (const GfxVertexElement& e : elements)
    text += (text.empty() ? "" : ", ") + std::to_string(e.offset) + " " + GfxName(e.type) + " " + GfxName(e.usage) +
            std::to_string(e.usageIndex);
  return text;
}

TEST(VertexFormatTest, LayoutsGiveStrideOffsetsAndMatchingElements) {
  constexpr int no = kNoVertexElement;
  struct Case {
    uint32_t format;
    int stride, position, normal, diffuse, specular, uv, uvSets, float1, weight1, weight2;
    const char* elements;
    bool fvfUsable;
  };
  const Case cases[] = {
      {VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1, 6, 0, no, 3, no, 4, 1, no, no, no,
       "0 Float3 Position0, 12 Color Color0, 16 Float2 TexCoord0", true},
      {VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1, 8, 0, 3, no, no, 6, 1, no, no, no,
       "0 Float3 Position0, 12 Float3 Normal0, 24 Float2 TexCoord0", true},
      {VERTEX_POSRHW | VERTEX_DIFFUSE | VERTEX_SPECULAR, 6, 0, no, 4, 5, no, 0, no, no, no,
       "0 Float4 PositionT0, 16 Color Color0, 20 Color Color1", true},
      // A higher set alone brings every set below it, in the array and the declaration.
      {VERTEX_POS | VERTEX_UV3, 9, 0, no, no, no, 3, 3, no, no, no,
       "0 Float3 Position0, 12 Float2 TexCoord0, 20 Float2 TexCoord1, 28 Float2 TexCoord2", true},
      // The weights follow the extra float in both.
      {VERTEX_POS | VERTEX_WEIGHT2 | VERTEX_WEIGHT1 | VERTEX_FLOAT1, 6, 0, no, no, no, no, 0, 3, 4, 5,
       "0 Float3 Position0, 12 Float1 Color0, 16 Float1 BlendWeight0, 20 Float1 BlendWeight1", false},
      // The extra float takes the first colour input the vertex leaves free.
      {VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_SPECULAR | VERTEX_UV2 | VERTEX_FLOAT1, 13, 0, 3, 6, 7, 8, 2,
       12, no, no,
       "0 Float3 Position0, 12 Float3 Normal0, 24 Color Color0, 28 Color Color1, 32 Float2 TexCoord0, "
       "40 Float2 TexCoord1, 48 Float1 Color2",
       false},
      {VERTEX_POS | VERTEX_UV4, 11, 0, no, no, no, 3, 4, no, no, no,
       "0 Float3 Position0, 12 Float2 TexCoord0, 20 Float2 TexCoord1, 28 Float2 TexCoord2, 36 Float2 TexCoord3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elements);
    VertexLayout layout = MakeVertexLayout(c.format);
    EXPECT_EQ(layout.stride, c.stride);
    EXPECT_EQ(layout.position, c.position);
    EXPECT_EQ(layout.normal, c.normal);
    EXPECT_EQ(layout.diffuse, c.diffuse);
    EXPECT_EQ(layout.specular, c.specular);
    EXPECT_EQ(layout.uv, c.uv);
    EXPECT_EQ(layout.uvSets, c.uvSets);
    EXPECT_EQ(layout.float1, c.float1);
    EXPECT_EQ(layout.weight1, c.weight1);
    EXPECT_EQ(layout.weight2, c.weight2);
    EXPECT_EQ(ElementsText(layout.elements), c.elements);
    EXPECT_EQ(layout.FvfMatchesStride(), c.fvfUsable);
    // The last element ends where the stride does.
    const GfxVertexElement& last = layout.elements.back();
    EXPECT_EQ(last.offset + GfxDeclTypeSize(last.type), static_cast<uint32_t>(c.stride) * 4);
  }
  EXPECT_EQ(MakeVertexLayout(VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1).fvf, GfxFvfXyz | GfxFvfDiffuse | GfxFvfTex(1));
}

class DeviceVertexBufferTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceVertexBufferHooks();
  }
  std::unique_ptr<DeviceVertexBuffer> Make(int count, uint32_t format, uint32_t usage = 0) {
    auto buffer = std::unique_ptr<DeviceVertexBuffer>(device->CreateVertexBuffer());
    EXPECT_TRUE(buffer->Create(count, format, usage));
    return buffer;
  }
  size_t Count(size_t mark, const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : LinesSince(mark))
      if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
  static constexpr uint32_t kQuadFormat = VERTEX_POS | VERTEX_DIFFUSE | VERTEX_UV1;
};

TEST_F(DeviceVertexBufferTest, NewArrayReadsTheMarkerWordEverywhere) {
  auto buffer = Make(4, kQuadFormat);
  EXPECT_EQ(buffer->GetStride(), 6);
  EXPECT_EQ(buffer->GetCount(), 4);
  EXPECT_EQ(buffer->GetCapacity(), 4);
  EXPECT_EQ(buffer->GetFormat(), kQuadFormat);
  EXPECT_EQ(buffer->GetByteSize(), 96u);
  VertexRange range = buffer->GetVertexRange();
  ASSERT_EQ(range.end - range.first, 24);
  for (const float* word = range.first; word != range.end; ++word) EXPECT_EQ(*word, 1234.0f);
  EXPECT_EQ(buffer->GetUV(3, 0), float2(1234.0f, 1234.0f));
  EXPECT_EQ(DeviceVertexBuffer::LiveCount(), 1u);
}

TEST_F(DeviceVertexBufferTest, WritersAndReadersMeetAtTheLayoutsOffsets) {
  auto buffer = Make(2, VERTEX_POS | VERTEX_NORMAL | VERTEX_DIFFUSE | VERTEX_SPECULAR | VERTEX_UV2);
  buffer->SetPosition(1, 1, 2, 3);
  buffer->SetNormal(1, 0, 1, 0);
  buffer->SetDiffuse(1, 7, 0x80FF2010);
  buffer->SetUV(1, 0, 0.25f, 0.5f);
  buffer->SetUV(1, 1, 0.75f, 1.0f);
  EXPECT_EQ(buffer->GetPosition(1), float3(1, 2, 3));
  EXPECT_EQ(buffer->GetNormal(1), float3(0, 1, 0));
  EXPECT_EQ(buffer->GetColor(1, 0), 0x80FF2010u);
  EXPECT_EQ(std::bit_cast<float>(buffer->GetColor(1, 1)), 1234.0f);  // specular untouched
  EXPECT_EQ(buffer->GetUV(1, 0), float2(0.25f, 0.5f));
  EXPECT_EQ(buffer->GetUV(1, 1), float2(0.75f, 1.0f));
  const float* words = buffer->GetVertexPointer(1);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words[0], 1.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(words[6]), 0x80FF2010u);
  EXPECT_EQ(words[10], 0.75f);
  // Vertex 0 is untouched.
  EXPECT_EQ(buffer->GetPosition(0), float3(1234.0f, 1234.0f, 1234.0f));

  auto screen = Make(1, VERTEX_POSRHW | VERTEX_UV1);
  screen->SetPosition(0, 10, 20, 0.5f);
  EXPECT_EQ(screen->GetVertexPointer(0)[3], 1.0f);
}

TEST_F(DeviceVertexBufferTest, IndexOutsideTheCapacityIsLoggedWritesNothingAndReadsZero) {
  auto buffer = Make(3, kQuadFormat);
  for (int i = 0; i < 3; ++i) buffer->SetPosition(i, 5, 5, 5);
  std::vector<float> before(buffer->GetVertexRange().first, buffer->GetVertexRange().end);
  for (int bad : {-1, 3, 1 << 28}) {
    SCOPED_TRACE(bad);
    size_t lines = log.Lines().size();
    buffer->SetPosition(bad, 9, 9, 9);
    buffer->SetNormal(bad, 9, 9, 9);  // no normals: nothing, not even a log line
    buffer->SetUV(bad, 0, 9, 9);
    buffer->SetDiffuse(bad, 0, 0xFFFFFFFF);
    EXPECT_EQ(buffer->GetPosition(bad), float3(0, 0, 0));
    EXPECT_EQ(buffer->GetUV(bad, 0), float2(0, 0));
    EXPECT_EQ(buffer->GetColor(bad, 0), 0u);
    EXPECT_EQ(buffer->GetVertexPointer(bad), nullptr);
    EXPECT_EQ(log.Lines().size() - lines, 7u);
  }
  EXPECT_TRUE(log.Contains("DeviceVertexBuffer::SetPosition: vertex 3 lies outside the capacity of 3"));
  std::vector<float> after(buffer->GetVertexRange().first, buffer->GetVertexRange().end);
  EXPECT_EQ(after, before);
  // A set the format lacks is not written either.
  buffer->SetUV(0, 1, 9, 9);
  EXPECT_EQ(std::vector<float>(buffer->GetVertexRange().first, buffer->GetVertexRange().end), before);
}

// Every format the writers can reach: either position, each of normal, diffuse and
// specular, no set up to four UV sets, and the extra float and a weight after them,
// which move nothing before them but lengthen the stride.
std::vector<uint32_t> EveryWritableFormat() {
  std::vector<uint32_t> formats;
  const uint32_t uvs[] = {0, VERTEX_UV1, VERTEX_UV2, VERTEX_UV3, VERTEX_UV4};
  for (uint32_t position : {uint32_t(VERTEX_POS), uint32_t(VERTEX_POSRHW)})
    for (uint32_t extras = 0; extras < 8; ++extras)
      for (uint32_t uv : uvs)
        for (uint32_t tail : {0u, uint32_t(VERTEX_FLOAT1 | VERTEX_WEIGHT1)}) {
          uint32_t format = position | uv | tail;
          if (extras & 1) format |= VERTEX_NORMAL;
          if (extras & 2) format |= VERTEX_DIFFUSE;
          if (extras & 4) format |= VERTEX_SPECULAR;
          formats.push_back(format);
        }
  return formats;
}

std::vector<uint32_t> WordsOf(DeviceVertexBuffer& buffer) {
  VertexRange range = buffer.GetVertexRange();
  std::vector<uint32_t> words;
  for (const float* word = range.first; word != range.end; ++word) words.push_back(std::bit_cast<uint32_t>(*word));
  return words;
}

TEST_F(DeviceVertexBufferTest, BulkWritersWriteTheWordsOfThePerVertexWriters) {
  // Vertices 1 to 3 of 5 are written, so a copy running past either end shows.
  constexpr int kFirst = 1, kWritten = 3, kCapacity = 5;
  std::vector<float3> positions, normals;
  std::vector<uint32_t> colours;
  std::vector<float2> uvs[4];
  for (int k = 0; k < kWritten; ++k) {
    positions.emplace_back(float(k) + 0.5f, -float(k), 2.0f * float(k));
    normals.emplace_back(0.0f, float(k), 1.0f);
    colours.push_back(0x80000000u | (0x10203u * uint32_t(k + 1)));
    for (int set = 0; set < 4; ++set) uvs[set].emplace_back(float(set) + 0.25f * float(k), 1.0f - float(set));
  }
  for (uint32_t format : EveryWritableFormat()) {
    SCOPED_TRACE(format);
    auto each = Make(kCapacity, format);
    auto bulk = Make(kCapacity, format);
    VertexLayout layout = MakeVertexLayout(format);
    for (int k = 0; k < kWritten; ++k) {
      each->SetPosition(kFirst + k, positions[k].x, positions[k].y, positions[k].z);
      each->SetNormal(kFirst + k, normals[k].x, normals[k].y, normals[k].z);
      each->SetDiffuse(kFirst + k, 0, colours[k]);
      for (int set = 0; set < layout.uvSets; ++set) each->SetUV(kFirst + k, set, uvs[set][k].x, uvs[set][k].y);
    }
    EXPECT_TRUE(bulk->WritePositions(kFirst, positions));
    // A writer of an element the format lacks refuses and writes nothing.
    EXPECT_EQ(bulk->WriteNormals(kFirst, normals), layout.normal != kNoVertexElement);
    EXPECT_EQ(bulk->WriteDiffuse(kFirst, colours), layout.diffuse != kNoVertexElement);
    for (int set = 0; set < 4; ++set) EXPECT_EQ(bulk->WriteUVs(kFirst, set, uvs[set]), set < layout.uvSets);
    EXPECT_EQ(WordsOf(*bulk), WordsOf(*each));

    // Whole vertices copied from the first buffer land as they were.
    auto copy = Make(kCapacity, format);
    std::vector<uint32_t> source = WordsOf(*each);
    size_t stride = size_t(layout.stride);
    EXPECT_TRUE(copy->WriteVertexBytes(kFirst, kWritten, stride * 4, source.data() + kFirst * stride));
    EXPECT_EQ(WordsOf(*copy), source);

    // The specular colour has no per-vertex writer: the reader sees the bulk one's.
    if (layout.specular != kNoVertexElement) {
      EXPECT_TRUE(bulk->WriteSpecular(kFirst, colours));
      for (int k = 0; k < kWritten; ++k) EXPECT_EQ(bulk->GetColor(kFirst + k, 1), colours[k]);
      EXPECT_EQ(std::bit_cast<float>(bulk->GetColor(0, 1)), 1234.0f);
    }
  }
}

TEST_F(DeviceVertexBufferTest, BulkWritesOutsideTheCapacityOrOfTheWrongSizeWriteNothing) {
  struct QuadVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  };
  auto buffer = Make(4, kQuadFormat);
  std::vector<uint32_t> before = WordsOf(*buffer);
  const float3 three[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
  const QuadVertex quad[2] = {};
  const float wrongSize[4] = {};
  struct Case {
    const char* what;
    bool written;
    const char* logged;
  };
  const Case cases[] = {
      {"positions 2 to 4 of 4", buffer->WritePositions(2, three),
       "DeviceVertexBuffer::WritePositions: vertices 2 to 4 lie outside the capacity of 4"},
      {"a negative first vertex", buffer->WritePositions(-1, std::span(three, 1)),
       "DeviceVertexBuffer::WritePositions: vertices -1 to -1 lie outside the capacity of 4"},
      {"vertices past the end", buffer->WriteVertices(3, std::span(quad)),
       "DeviceVertexBuffer::WriteVertices: vertices 3 to 4 lie outside the capacity of 4"},
      {"vertices of another layout", buffer->WriteVertices(0, std::span(wrongSize)),
       "DeviceVertexBuffer::WriteVertices: vertices of 4 bytes given to a layout of 24"},
      {"a span of the wrong vertex size", !buffer->WritableVertices<float>(0, 1).empty(),
       "DeviceVertexBuffer::WritableVertices: vertices of 4 bytes asked of a layout of 24"},
      {"a span past the end", !buffer->WritableVertices<QuadVertex>(1, 4).empty(),
       "DeviceVertexBuffer::WritableVertices: vertices 1 to 4 lie outside the capacity of 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.written);
    EXPECT_TRUE(log.Contains(c.logged));
  }
  EXPECT_EQ(WordsOf(*buffer), before);
  // An empty span at the end writes nothing and is no fault.
  EXPECT_TRUE(buffer->WritePositions(4, std::span<const float3>()));

  // A typed span writes in place and marks the buffer for upload.
  ASSERT_TRUE(buffer->Upload());
  std::span<QuadVertex> vertices = buffer->WritableVertices<QuadVertex>(2, 2);
  ASSERT_EQ(vertices.size(), 2u);
  vertices[1] = {7, 8, 9, 0xFF112233, 0.5f, 0.25f};
  EXPECT_EQ(buffer->GetPosition(3), float3(7, 8, 9));
  EXPECT_EQ(buffer->GetColor(3, 0), 0xFF112233u);
  EXPECT_NE(buffer->TestUsage(VERTEX_USAGE_CHANGED), 0u);
}

TEST_F(DeviceVertexBufferTest, ReserveAndAppendAnswerMinusOneWhenNothingFits) {
  auto buffer = Make(4, kQuadFormat, VERTEX_USAGE_START_EMPTY);
  EXPECT_EQ(buffer->GetCount(), 0);
  EXPECT_EQ(buffer->Reserve(3), 0);
  EXPECT_EQ(buffer->GetFillMode(), VERTEX_FILL_FILLING);
  EXPECT_EQ(buffer->Reserve(2), -1);  // not 0: that would send the caller to vertex 0
  EXPECT_EQ(buffer->GetCount(), 3);
  EXPECT_EQ(buffer->Reserve(1), 3);
  EXPECT_EQ(buffer->Reserve(1), -1);
  EXPECT_EQ(buffer->GetCount(), 4);

  buffer->Clear();
  EXPECT_EQ(buffer->GetCount(), 0);
  EXPECT_EQ(buffer->GetFillMode(), VERTEX_FILL_IDLE);
  std::vector<float> words(6 * 3);
  for (size_t k = 0; k < words.size(); ++k) words[k] = static_cast<float>(k);
  EXPECT_EQ(buffer->Append(3, words.data()), 0);
  EXPECT_EQ(buffer->Append(3, words.data()), 3);  // cut to the one vertex left
  EXPECT_EQ(buffer->GetCount(), 4);
  EXPECT_EQ(buffer->GetVertexPointer(3)[5], 5.0f);
  EXPECT_EQ(buffer->Append(1, words.data()), -1);
  EXPECT_EQ(buffer->GetCount(), 4);
}

TEST_F(DeviceVertexBufferTest, UsageBitsLeaveTheFormatAndTheUploadMarkAlone) {
  auto buffer = Make(2, kQuadFormat, VERTEX_USAGE_DYNAMIC);
  ASSERT_TRUE(buffer->Upload());
  buffer->SetUsageBits(0xFFFFFFFF, VERTEX_USAGE_CLAMP_U0 | VERTEX_USAGE_CHANGED | 0x1);
  EXPECT_EQ(buffer->GetFormat(), kQuadFormat);
  EXPECT_EQ(buffer->TestUsage(VERTEX_USAGE_CHANGED), 0u);
  EXPECT_EQ(buffer->TestUsage(0xFFFFFFFF), uint32_t(VERTEX_USAGE_CLAMP_U0));
  buffer->SetUsageBits(VERTEX_USAGE_CLAMP_U0, 0);
  EXPECT_EQ(buffer->TestUsage(VERTEX_USAGE_CLAMP_U0), 0u);
}

TEST_F(DeviceVertexBufferTest, UploadsOncePerChangeHoweverOftenDrawn) {
  struct Case {
    uint32_t usage;
    const char* create;
    const char* lock;
  };
  const Case cases[] = {
      {0, "CreateVertexBuffer(96, WriteOnly, Xyz|Diffuse|Tex1, Managed)", "Lock(0, 0, 0)"},
      {VERTEX_USAGE_DYNAMIC, "CreateVertexBuffer(96, Dynamic|WriteOnly, Xyz|Diffuse|Tex1, Default)",
       "Lock(0, 72, Discard)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.create);
    auto buffer = Make(4, kQuadFormat, c.usage);
    buffer->Clear();
    ASSERT_EQ(buffer->Reserve(3), 0);
    for (int i = 0; i < 3; ++i) {
      buffer->SetPosition(i, float(i), 0, 0);
      buffer->SetDiffuse(i, 0, 0xFF00FF00);
      buffer->SetUV(i, 0, 0, 1);
    }
    GfxIndexBuffer* triangle = nullptr;
    ASSERT_EQ(Gfx()->CreateIndexBuffer(6, 0, GfxFormat::Index16, GfxPool::Managed, &triangle), GfxResult::Ok);
    Gfx()->SetIndices(triangle);
    triangle->Release();
    size_t mark = Mark();
    ASSERT_TRUE(device->BeginScene());
    for (int draw = 0; draw < 3; ++draw) {
      ASSERT_TRUE(buffer->Bind());
      EXPECT_EQ(Gfx()->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 1), GfxResult::Ok);
    }
    std::string name = buffer->GetGfxBuffer()->LogName();
    EXPECT_TRUE(Logged(std::string(c.create) + " -> " + name));
    EXPECT_EQ(Count(mark, "CreateVertexBuffer("), 1u);
    EXPECT_EQ(Count(mark, name + ".Lock("), 1u);
    EXPECT_TRUE(Logged(name + "." + c.lock));
    EXPECT_EQ(Count(mark, "DrawIndexedPrimitive("), 3u);
    // What the device holds is what was written.
    float x;
    std::memcpy(&x, buffer->GetGfxBuffer()->Bytes() + 2 * 24, 4);
    EXPECT_EQ(x, 2.0f);

    mark = Mark();
    buffer->SetDiffuse(1, 0, 0xFFFF0000);
    ASSERT_TRUE(buffer->Bind());
    ASSERT_TRUE(buffer->Bind());
    EXPECT_EQ(Count(mark, name + ".Lock("), 1u);
    EXPECT_EQ(Count(mark, "CreateVertexBuffer("), 0u);
    uint32_t colour;
    std::memcpy(&colour, buffer->GetGfxBuffer()->Bytes() + 24 + 12, 4);
    EXPECT_EQ(colour, 0xFFFF0000u);
    device->EndScene();
  }
}

TEST_F(DeviceVertexBufferTest, StartEmptyMakesTheDeviceBufferAtOnceAndWritesNothing) {
  size_t mark = Mark();
  auto buffer = Make(8, kQuadFormat, VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY);
  EXPECT_EQ(buffer->GetCount(), 0);
  ASSERT_NE(buffer->GetGfxBuffer(), nullptr);
  EXPECT_EQ(buffer->GetGfxBuffer()->GetLength(), 8u * 24);
  EXPECT_EQ(Count(mark, buffer->GetGfxBuffer()->LogName() + ".Lock("), 0u);
  // Made again with the same layout, it keeps its array and starts empty again.
  buffer->Reserve(2);
  EXPECT_TRUE(buffer->Create(8, kQuadFormat, VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY));
  EXPECT_EQ(buffer->GetCount(), 0);
}

TEST_F(DeviceVertexBufferTest, ResetRemakesOnlyDynamicBuffersAtTheirCapacity) {
  auto fixed = Make(3, kQuadFormat);
  auto dynamic = Make(10, kQuadFormat, VERTEX_USAGE_DYNAMIC);
  dynamic->Clear();
  dynamic->Reserve(2);
  dynamic->SetPosition(1, 7, 8, 9);
  ASSERT_TRUE(fixed->Upload());
  ASSERT_TRUE(dynamic->Upload());
  GfxVertexBuffer* fixedBefore = fixed->GetGfxBuffer();

  Gfx()->SimulateDeviceLoss();
  device->Present();
  size_t mark = Mark();
  EXPECT_FALSE(device->ResetDevice());  // still lost the first time
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(Count(mark, "CreateVertexBuffer("), 1u);
  ASSERT_NE(dynamic->GetGfxBuffer(), nullptr);
  EXPECT_TRUE(Logged("CreateVertexBuffer(240, Dynamic|WriteOnly, Xyz|Diffuse|Tex1, Default) -> " +
                     dynamic->GetGfxBuffer()->LogName()));
  EXPECT_EQ(fixed->GetGfxBuffer(), fixedBefore);
  EXPECT_EQ(dynamic->GetCount(), 2);
  float z;
  std::memcpy(&z, dynamic->GetGfxBuffer()->Bytes() + 24 + 8, 4);
  EXPECT_EQ(z, 9.0f);
  ASSERT_TRUE(dynamic->Bind());
}

TEST_F(DeviceVertexBufferTest, LayoutsWithoutAFlexibleFormatCodeStillMakeBuffers) {
  // One vertex of 16 bytes that no flexible format describes.
  size_t mark = Mark();
  auto buffer = Make(1, VERTEX_POS | VERTEX_FLOAT1);
  ASSERT_TRUE(buffer->Upload());
  EXPECT_EQ(Count(mark, "CreateVertexBuffer(16, WriteOnly, 0, Managed)"), 1u);
  EXPECT_NE(buffer->GetDeclaration(), nullptr);

  // Without a position only programs can read it, but it is a buffer all the same.
  auto normals = Make(2, VERTEX_NORMAL);
  EXPECT_EQ(normals->GetStride(), 3);
  EXPECT_NE(normals->GetDeclaration(), nullptr);
  auto refused = std::unique_ptr<DeviceVertexBuffer>(device->CreateVertexBuffer());
  EXPECT_FALSE(refused->Create(4, 0x8000, 0));
  EXPECT_TRUE(log.Contains("format 0x8000 has no elements"));
}

TEST_F(DeviceVertexBufferTest, BuffersOutlivingTheDeviceLetGoOfTheirObjects) {
  auto buffer = Make(4, kQuadFormat, VERTEX_USAGE_DYNAMIC);
  ASSERT_TRUE(buffer->Upload());
  device.reset();
  EXPECT_EQ(buffer->GetGfxBuffer(), nullptr);
  EXPECT_EQ(buffer->GetDeclaration(), nullptr);
  EXPECT_FALSE(buffer->Bind());
  buffer->SetPosition(0, 1, 2, 3);  // the array still works
  EXPECT_EQ(buffer->GetPosition(0), float3(1, 2, 3));
}

TEST_F(DeviceVertexBufferTest, DirectFillWritesIntoOneDiscardingLockAndReadsBackOnDemand) {
  struct Vertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
  };
  auto buffer = Make(8, kQuadFormat, VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_START_EMPTY);
  const std::string name = buffer->GetGfxBuffer()->LogName();
  size_t mark = Mark();
  ASSERT_TRUE(buffer->StartDirectFill(3));
  EXPECT_TRUE(buffer->IsFillingDirectly());
  EXPECT_EQ(buffer->GetCount(), 3);
  std::span<Vertex> span = buffer->WritableVertices<Vertex>(0, 2);
  ASSERT_EQ(span.size(), 2u);
  span[0] = {1, 2, 3, 0xFF112233, 0, 1};
  span[1] = {4, 5, 6, 0xFF445566, 1, 0};
  buffer->SetPosition(2, 7, 8, 9);
  buffer->SetDiffuse(2, 0, 0xFF778899);
  buffer->SetUV(2, 0, 0.5f, 0.5f);
  ASSERT_TRUE(buffer->Bind());
  ASSERT_TRUE(buffer->Bind());
  // One lock for the whole fill, taken when it started; the draws only unlocked it.
  EXPECT_EQ(LinesSince(mark).front(), name + ".Lock(0, 72, Discard)");
  EXPECT_EQ(Count(mark, name + ".Lock("), 1u);
  EXPECT_FALSE(buffer->IsFillingDirectly());
  float x;
  std::memcpy(&x, buffer->GetGfxBuffer()->Bytes() + 24, 4);
  EXPECT_EQ(x, 4.0f);

  // Readers see the filled vertices: the array catches up once, by a read-back.
  mark = Mark();
  EXPECT_EQ(buffer->GetPosition(2), float3(7, 8, 9));
  EXPECT_EQ(buffer->GetColor(0, 0), 0xFF112233u);
  EXPECT_EQ(buffer->GetUV(1, 0), float2(1, 0));
  EXPECT_EQ(LinesSince(mark), (std::vector<std::string>{name + ".Lock(0, 72, ReadOnly)", name + ".Unlock()"}));

  // A write past the fill's end ends it; the array path then keeps the earlier vertices.
  ASSERT_TRUE(buffer->StartDirectFill(2));
  buffer->SetPosition(0, 10, 11, 12);
  buffer->SetPosition(1, 13, 14, 15);
  ASSERT_EQ(buffer->Reserve(1), 2);
  buffer->SetPosition(2, 16, 17, 18);
  EXPECT_FALSE(buffer->IsFillingDirectly());
  ASSERT_TRUE(buffer->Bind());
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&x, buffer->GetGfxBuffer()->Bytes() + 24 * i, 4);
    EXPECT_EQ(x, float(10 + 3 * i)) << i;
  }
  EXPECT_EQ(buffer->GetPosition(1), float3(13, 14, 15));

  EXPECT_FALSE(buffer->StartDirectFill(9));
  EXPECT_TRUE(log.Contains("StartDirectFill: 9 vertices asked of a capacity of 8"));
  EXPECT_EQ(buffer->GetCount(), 3);
}

TEST_F(DeviceVertexBufferTest, DirectFillFallsBackToTheArrayWhereTheDeviceCannotHoldIt) {
  for (uint32_t usage : {0u, uint32_t(VERTEX_USAGE_DYNAMIC | VERTEX_USAGE_SHARED_STREAM)}) {
    SCOPED_TRACE(usage);
    auto buffer = Make(4, kQuadFormat, usage);
    ASSERT_TRUE(buffer->StartDirectFill(2));
    EXPECT_FALSE(buffer->IsFillingDirectly());
    EXPECT_EQ(buffer->GetCount(), 2);
    buffer->SetPosition(1, 1, 2, 3);
    ASSERT_TRUE(buffer->Upload());
    EXPECT_EQ(buffer->GetPosition(1), float3(1, 2, 3));
  }
}

TEST_F(DeviceVertexBufferTest, DirectlyFilledVerticesSurviveAResetAndGoWithTheDevice) {
  auto buffer = Make(4, kQuadFormat, VERTEX_USAGE_DYNAMIC);
  ASSERT_TRUE(buffer->Upload());
  ASSERT_TRUE(buffer->StartDirectFill(2));
  buffer->SetPosition(1, 7, 8, 9);
  ASSERT_TRUE(buffer->Upload());

  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(buffer->GetCount(), 2);
  float z;
  std::memcpy(&z, buffer->GetGfxBuffer()->Bytes() + 24 + 8, 4);
  EXPECT_EQ(z, 9.0f);

  // With the device gone there is nothing to read back: the buffer starts empty.
  ASSERT_TRUE(buffer->StartDirectFill(2));
  device.reset();
  EXPECT_EQ(buffer->GetCount(), 0);
  EXPECT_FALSE(buffer->IsFillingDirectly());
  buffer->SetPosition(0, 1, 2, 3);
  EXPECT_EQ(buffer->GetPosition(0), float3(1, 2, 3));
}

}  // namespace

TEST_F(DeviceVertexBufferTest, SharedStreamBuffersAppendToOneBufferAndDrawAtTheirPlace) {
  size_t mark = Mark();
  auto first = Make(4, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  auto second = Make(4, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  auto lit = Make(3, kQuadFormat | VERTEX_NORMAL, VERTEX_USAGE_SHARED_STREAM);  // 36-byte vertices
  // One declaration per format for all of them, so they draw through one vertex array.
  EXPECT_EQ(first->GetDeclaration(), second->GetDeclaration());
  EXPECT_NE(first->GetDeclaration(), lit->GetDeclaration());
  first->SetPosition(3, 1, 2, 3);
  second->SetPosition(0, 4, 5, 6);
  lit->SetPosition(0, 7, 8, 9);
  ASSERT_TRUE(first->Upload());
  ASSERT_TRUE(second->Upload());
  ASSERT_TRUE(lit->Upload());
  GfxVertexBuffer* shared = first->GetGfxBuffer();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(second->GetGfxBuffer(), shared);
  EXPECT_EQ(lit->GetGfxBuffer(), shared);
  EXPECT_EQ(Count(mark, "CreateVertexBuffer("), 1u);
  EXPECT_TRUE(Logged("CreateVertexBuffer(4194304, Dynamic|WriteOnly, 0, Default) -> " + shared->LogName()));
  // Each starts at a whole vertex of its own stride behind the one before.
  EXPECT_EQ(first->GetBaseVertex(), 0);
  EXPECT_EQ(second->GetBaseVertex(), 4);
  EXPECT_EQ(lit->GetBaseVertex(), 6);  // 192 bytes rounded up to 216 = 6 x 36
  auto wordAt = [&](uint32_t byte) {
    float value;
    std::memcpy(&value, shared->Bytes() + byte, 4);
    return value;
  };
  EXPECT_EQ(wordAt(3 * 24 + 4), 2.0f);
  EXPECT_EQ(wordAt(4 * 24 + 8), 6.0f);
  EXPECT_EQ(wordAt(6 * 36), 7.0f);
  EXPECT_TRUE(Logged(shared->LogName() + ".Lock(96, 96, NoOverwrite)"));

  // Unchanged, a buffer uploads nothing however often it is bound; changed, it goes
  // to a new place and leaves the old one to the draws that read it.
  mark = Mark();
  ASSERT_TRUE(first->Bind());
  EXPECT_EQ(Count(mark, shared->LogName() + ".Lock("), 0u);
  first->SetPosition(0, 10, 11, 12);
  ASSERT_TRUE(first->Bind());
  EXPECT_EQ(Count(mark, shared->LogName() + ".Lock("), 1u);
  EXPECT_EQ(first->GetBaseVertex(), 14);  // 216 + 108 = 324 bytes, rounded up to 14 x 24
  EXPECT_EQ(wordAt(14 * 24), 10.0f);
}

TEST_F(DeviceVertexBufferTest, BuffersOfAnOlderRoundOfTheSharedStreamUploadAgain) {
  auto small = Make(4, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  small->SetPosition(0, 1, 2, 3);
  ASSERT_TRUE(small->Upload());
  GfxVertexBuffer* shared = small->GetGfxBuffer();
  // A quarter of the shared buffer is the most a buffer may take there; four of
  // them fill it, so the fifth upload starts it over with a discarding lock.
  const int quarter = int(DeviceVertexBuffer::kSharedStreamBytes / 4 / 24);
  auto large = Make(quarter, kQuadFormat, VERTEX_USAGE_SHARED_STREAM);
  ASSERT_TRUE(large->SharesStream());
  EXPECT_FALSE(Make(quarter + 1, kQuadFormat, VERTEX_USAGE_SHARED_STREAM)->SharesStream());
  size_t mark = Mark();
  for (int round = 0; round < 4; ++round) {
    large->SetPosition(0, float(round), 0, 0);
    ASSERT_TRUE(large->Upload());
  }
  EXPECT_EQ(Count(mark, shared->LogName() + ".Lock(0, " + std::to_string(quarter * 24) + ", Discard)"), 1u);
  EXPECT_EQ(large->GetBaseVertex(), 0);
  // The small buffer's vertices were in the old round: its next bind writes them again.
  mark = Mark();
  ASSERT_TRUE(small->Bind());
  EXPECT_EQ(Count(mark, shared->LogName() + ".Lock("), 1u);
  EXPECT_EQ(small->GetBaseVertex(), quarter);
  float x;
  std::memcpy(&x, shared->Bytes() + size_t(quarter) * 24, 4);
  EXPECT_EQ(x, 1.0f);

  // A reset takes the shared buffer (it is in the default pool); the buffers upload
  // again into the new one.
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  ASSERT_TRUE(device->ResetDevice());
  ASSERT_TRUE(small->Bind());
  ASSERT_NE(small->GetGfxBuffer(), nullptr);
  EXPECT_EQ(small->GetBaseVertex(), 0);
  std::memcpy(&x, small->GetGfxBuffer()->Bytes(), 4);
  EXPECT_EQ(x, 1.0f);
}

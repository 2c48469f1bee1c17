// DeviceIndexBuffer: primitive counts, writers and fill patterns in both storage
// forms, 16-bit refusals, Reserve, Append and the cursor, locks and uploads as the
// recording device sees them, the submesh table and a device reset.
#include <memory>

#include "RenderDeviceFixture.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceObjectHooks.h"

using namespace platform;

namespace {

class DeviceIndexBufferTest : public RenderDeviceTest {
 protected:
  void SetUp() override {
    RenderDeviceTest::SetUp();
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceIndexBufferHooks();
  }
  std::unique_ptr<DeviceIndexBuffer> Make(int capacity, uint32_t flags) {
    auto buffer = std::unique_ptr<DeviceIndexBuffer>(device->CreateIndexBuffer());
    EXPECT_TRUE(buffer->Create(capacity, flags));
    return buffer;
  }
  // The first n indices, read under a read lock.
  static std::vector<uint32_t> Indices(DeviceIndexBuffer& buffer, int n) {
    bool locked = buffer.GetLockMode() == INDEX_UNLOCKED;
    if (locked) buffer.SetLockMode(INDEX_LOCK_READ);
    std::vector<uint32_t> values;
    for (int i = 0; i < n; ++i) values.push_back(buffer.IndexAt(i));
    if (locked) buffer.SetLockMode(INDEX_UNLOCKED);
    return values;
  }
  size_t Count(size_t mark, const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : LinesSince(mark))
      if (line.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
  }
  // A device that addresses at most 65535 vertices.
  void UseSixteenBitDevice() {
    device.reset();
    ResetDeviceObjectHooks();
    pendingSystem = std::make_unique<RecordingSystem>();
    system = pendingSystem.get();
    system->Caps().maxVertexIndex = 0xFFFF;
    device = std::make_unique<DirectX9Device>();
    device->SetGfxSystemMaker([this] { return std::unique_ptr<GfxSystem>(std::move(pendingSystem)); });
    ASSERT_TRUE(Init(6, 640, 480));
    InstallDeviceIndexBufferHooks();
  }
};

TEST_F(DeviceIndexBufferTest, PrimitiveCountFollowsTheKind) {
  struct Case {
    uint32_t kind;
    int count, primitives;
    GfxPrimitive type;
  };
  const Case cases[] = {
      {INDEX_TRIANGLE_LIST, 9, 3, GfxPrimitive::TriangleList}, {INDEX_TRIANGLE_LIST, 2, 0, GfxPrimitive::TriangleList},
      {INDEX_LINE_LIST, 7, 3, GfxPrimitive::LineList},         {INDEX_TRIANGLE_STRIP, 10, 8, GfxPrimitive::TriangleStrip},
      {INDEX_TRIANGLE_STRIP, 1, 0, GfxPrimitive::TriangleStrip}, {INDEX_LINE_STRIP, 10, 9, GfxPrimitive::LineStrip},
      {INDEX_LINE_STRIP, 0, 0, GfxPrimitive::LineStrip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.count);
    auto buffer = Make(c.count, c.kind | INDEX_FLAG_SYSTEM_MEMORY);
    EXPECT_EQ(buffer->GetCount(), c.count);
    EXPECT_EQ(buffer->GetPrimitiveCount(), c.primitives);
    EXPECT_EQ(buffer->GetPrimitiveType(), c.type);
    EXPECT_EQ(buffer->GetCountTimesFour(), 4 * c.count);
  }
  auto strip = Make(12, INDEX_TRIANGLE_STRIP);
  strip->SetCount(10);
  EXPECT_EQ(strip->GetPrimitiveCount(), 8);
  auto empty = Make(12, INDEX_FLAG_DYNAMIC_EMPTY);
  EXPECT_EQ(empty->GetCount(), 0);
  EXPECT_EQ(empty->GetPrimitiveCount(), 0);
}

TEST_F(DeviceIndexBufferTest, WritersAndFillPatternsInBothStorageForms) {
  for (uint32_t storage : {0u, uint32_t(INDEX_FLAG_SYSTEM_MEMORY), uint32_t(INDEX_FLAG_DYNAMIC)}) {
    SCOPED_TRACE(storage);
    auto buffer = Make(12, storage);
    EXPECT_TRUE(buffer->FillQuads(0, 1, 8, false));
    EXPECT_EQ(Indices(*buffer, 6), (std::vector<uint32_t>{8, 10, 9, 8, 11, 10}));
    EXPECT_TRUE(buffer->FillQuads(6, 1, 8, true));
    EXPECT_EQ(Indices(*buffer, 12), (std::vector<uint32_t>{8, 10, 9, 8, 11, 10, 8, 9, 10, 8, 10, 11}));
    EXPECT_TRUE(buffer->FillTriangles(0, 2, 5));
    EXPECT_EQ(Indices(*buffer, 6), (std::vector<uint32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(buffer->FillLines(0, 1, 3));
    EXPECT_TRUE(buffer->FillStrip(2, 2, 20));
    EXPECT_EQ(Indices(*buffer, 6), (std::vector<uint32_t>{3, 4, 20, 21, 22, 10}));
    buffer->SetTriangle(1, 100, 101, 102);
    buffer->SetLine(0, 7, 8);
    buffer->SetIndex(2, 9);
    EXPECT_EQ(buffer->GetTriangle(1), int3(100, 101, 102));
    EXPECT_EQ(buffer->GetTriangle(0), int3(7, 8, 9));
    EXPECT_EQ(buffer->GetLockMode(), INDEX_UNLOCKED);  // every writer unlocked what it locked
  }
}

TEST_F(DeviceIndexBufferTest, WritesOutsideTheCapacityAreLoggedAndWriteNothing) {
  auto buffer = Make(6, INDEX_FLAG_SYSTEM_MEMORY);
  buffer->FillTriangles(0, 2, 0);
  buffer->SetTriangle(2, 1, 1, 1);
  buffer->SetTriangle(-1, 1, 1, 1);
  buffer->SetIndex(6, 1);
  EXPECT_FALSE(buffer->FillQuads(1, 1, 0, false));
  EXPECT_EQ(Indices(*buffer, 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(buffer->GetTriangle(2), int3(0, 0, 0));
  EXPECT_TRUE(log.Contains("DeviceIndexBuffer::SetTriangle: indices 6 to 8 lie outside the capacity of 6"));
  EXPECT_TRUE(log.Contains("DeviceIndexBuffer::GetTriangle: triangle 2 lies outside the capacity of 6"));
}

TEST_F(DeviceIndexBufferTest, BulkWritersStoreWhatThePerIndexWritersStore) {
  const std::vector<uint32_t> wide = {3, 0, 65535, 7, 1, 2, 9, 4};
  const std::vector<uint16_t> narrow(wide.begin(), wide.end());
  for (bool sixteenBit : {false, true}) {
    if (sixteenBit) UseSixteenBitDevice();
    for (uint32_t storage : {0u, uint32_t(INDEX_FLAG_SYSTEM_MEMORY), uint32_t(INDEX_FLAG_DYNAMIC)}) {
      SCOPED_TRACE(testing::Message() << "16-bit " << sixteenBit << ", storage " << storage);
      auto expected = Make(10, storage);
      for (size_t k = 0; k < wide.size(); ++k) expected->SetIndex(int(k) + 1, wide[k]);
      auto fromWide = Make(10, storage);
      auto fromNarrow = Make(10, storage);
      for (DeviceIndexBuffer* buffer : {expected.get(), fromWide.get(), fromNarrow.get()}) buffer->SetIndex(0, 5);
      EXPECT_TRUE(fromWide->WriteIndices(1, std::span<const uint32_t>(wide)));
      EXPECT_TRUE(fromNarrow->WriteIndices(1, std::span<const uint16_t>(narrow)));
      EXPECT_EQ(Indices(*fromWide, 10), Indices(*expected, 10));
      EXPECT_EQ(Indices(*fromNarrow, 10), Indices(*expected, 10));
      EXPECT_EQ(fromWide->GetLockMode(), INDEX_UNLOCKED);
      EXPECT_TRUE(fromWide->GetFlags() & INDEX_FLAG_CHANGED_FOR_MESHES);

      // A span leaving the capacity, or a value 16-bit indices cannot hold, writes nothing.
      const std::vector<uint32_t> before = Indices(*fromWide, 10);
      EXPECT_FALSE(fromWide->WriteIndices(3, std::span<const uint32_t>(wide)));
      EXPECT_FALSE(fromWide->WriteIndices(-1, std::span<const uint16_t>(narrow)));
      const uint32_t tooLarge[2] = {1, 65536};
      EXPECT_EQ(fromWide->WriteIndices(0, std::span<const uint32_t>(tooLarge)), !sixteenBit);
      if (sixteenBit) {
        EXPECT_EQ(Indices(*fromWide, 10), before);
      }
    }
  }
  EXPECT_TRUE(log.Contains("DeviceIndexBuffer::WriteIndices: indices 3 to 10 lie outside the capacity of 10"));
  EXPECT_TRUE(log.Contains("DeviceIndexBuffer::WriteIndices: index value 65536 does not fit 16 bits"));
}

TEST_F(DeviceIndexBufferTest, IndexSizeFollowsTheDevicesLargestIndex) {
  auto wide = Make(4, 0);
  EXPECT_EQ(wide->GetIndexSize(), 4);
  EXPECT_EQ(wide->GetGfxBuffer()->GetFormat(), GfxFormat::Index32);
  wide->SetIndex(0, 70000);
  EXPECT_EQ(Indices(*wide, 1)[0], 70000u);
  wide.reset();

  UseSixteenBitDevice();
  for (uint32_t storage : {0u, uint32_t(INDEX_FLAG_SYSTEM_MEMORY)}) {
    SCOPED_TRACE(storage);
    auto buffer = Make(6, storage);
    EXPECT_EQ(buffer->GetIndexSize(), 2);
    buffer->SetIndex(0, 65535);
    buffer->SetIndex(1, 65536);  // would wrap to vertex 0
    buffer->SetTriangle(1, 1, 2, 70000);
    EXPECT_FALSE(buffer->FillTriangles(0, 1, 65534));
    EXPECT_EQ(Indices(*buffer, 6), (std::vector<uint32_t>{65535, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(log.Contains("DeviceIndexBuffer::SetIndex: index value 65536 does not fit 16 bits"));
    ASSERT_TRUE(buffer->SetLockMode(INDEX_LOCK_WRITE));
    IndexRange range = buffer->GetIndexRange(3);
    EXPECT_FALSE(range.WriteTriangle(1, 2, 65536));
    EXPECT_TRUE(range.WriteTriangle(1, 2, 65535));
    buffer->SetLockMode(INDEX_UNLOCKED);
    // What the device receives is 16-bit and unchanged.
    ASSERT_TRUE(buffer->SetIndices());
    GfxIndexBuffer* gfx = buffer->GetGfxBuffer();
    EXPECT_EQ(gfx->GetFormat(), GfxFormat::Index16);
    EXPECT_EQ(gfx->IndexAt(0), 65535u);
    EXPECT_EQ(gfx->IndexAt(5), 65535u);
    EXPECT_EQ(gfx->IndexAt(4), 2u);
  }
}

TEST_F(DeviceIndexBufferTest, ReserveAppendAndTheCursorAddressFromTheStart) {
  for (uint32_t storage : {uint32_t(INDEX_FLAG_DYNAMIC_EMPTY), uint32_t(INDEX_FLAG_SYSTEM_MEMORY | INDEX_FLAG_DYNAMIC_EMPTY)}) {
    SCOPED_TRACE(storage);
    auto buffer = Make(9, storage);
    int first = buffer->Reserve(3);
    ASSERT_EQ(first, 0);
    IndexRange range = buffer->GetIndexRange(first);
    EXPECT_TRUE(range.WriteTriangle(0, 1, 2));
    buffer->SetLockMode(INDEX_UNLOCKED);
    first = buffer->Reserve(3);
    ASSERT_EQ(first, 3);
    range = buffer->GetIndexRange(first);
    EXPECT_EQ(range.Remaining(), 6u);
    EXPECT_TRUE(range.WriteTriangle(3, 4, 5));
    buffer->SetLockMode(INDEX_UNLOCKED);
    EXPECT_EQ(buffer->Reserve(4), -1);  // not 0: that would overwrite the first triangle
    EXPECT_EQ(buffer->GetCount(), 6);
    EXPECT_EQ(buffer->GetPrimitiveCount(), 2);

    const uint16_t source[3] = {0, 2, 1};
    IndexRange from{reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(source)),
                    reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(source + 3)), 2};
    EXPECT_EQ(buffer->Append(3, from, 10), 6);
    EXPECT_EQ(buffer->Append(3, from, 10), -1);
    EXPECT_EQ(buffer->GetCount(), 9);
    EXPECT_EQ(Indices(*buffer, 9), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 10, 12, 11}));

    ASSERT_TRUE(buffer->SetLockMode(INDEX_LOCK_READ));
    IndexRange read = buffer->GetIndexRange(6);
    uint32_t a, b, c;
    EXPECT_TRUE(read.ReadTriangle(&a, &b, &c));
    EXPECT_EQ(c, 11u);
    EXPECT_FALSE(read.ReadTriangle(&a, &b, &c));  // at the end of the capacity
    EXPECT_FALSE(read.WriteTriangle(1, 2, 3));
    buffer->SetLockMode(INDEX_UNLOCKED);
    EXPECT_EQ(buffer->GetIndexRange(0).pointer, nullptr);  // nothing outside a lock
  }
}

TEST_F(DeviceIndexBufferTest, LocksAsTheDeviceSeesThem) {
  auto dynamic = Make(6, INDEX_FLAG_DYNAMIC_EMPTY);
  auto fixed = Make(6, 0);
  std::string d = dynamic->GetGfxBuffer()->LogName(), f = fixed->GetGfxBuffer()->LogName();
  EXPECT_TRUE(Logged("CreateIndexBuffer(24, Dynamic|WriteOnly, Index32, Default) -> " + d));
  EXPECT_TRUE(Logged("CreateIndexBuffer(24, 0, Index32, Managed) -> " + f));
  const uint32_t three[3] = {0, 1, 2};
  IndexRange source{reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(three)),
                    reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(three + 3)), 4};
  size_t mark = Mark();
  dynamic->Append(3, source, 0);
  dynamic->Append(3, source, 3);
  dynamic->SetLockMode(INDEX_LOCK_WRITE);
  dynamic->SetLockMode(INDEX_LOCK_READ);
  dynamic->SetLockMode(INDEX_UNLOCKED);
  fixed->SetLockMode(INDEX_LOCK_WRITE);
  fixed->SetLockMode(INDEX_UNLOCKED);
  std::vector<std::string> locks;
  for (const std::string& line : LinesSince(mark))
    if (line.find(".Lock(") != std::string::npos) locks.push_back(line);
  EXPECT_EQ(locks, (std::vector<std::string>{d + ".Lock(0, 0, Discard)", d + ".Lock(0, 0, NoOverwrite)",
                                              d + ".Lock(0, 0, Discard)", d + ".Lock(0, 0, ReadOnly)",
                                              f + ".Lock(0, 0, 0)"}));
  EXPECT_EQ(Indices(*dynamic, 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(DeviceIndexBufferTest, SystemMemoryUploadsOncePerChange) {
  auto buffer = Make(6, INDEX_FLAG_SYSTEM_MEMORY);
  EXPECT_EQ(buffer->GetGfxBuffer(), nullptr);
  buffer->FillTriangles(0, 2, 0);
  size_t mark = Mark();
  for (int draw = 0; draw < 3; ++draw) ASSERT_TRUE(buffer->SetIndices());
  ASSERT_NE(buffer->GetGfxBuffer(), nullptr);
  std::string name = buffer->GetGfxBuffer()->LogName();
  EXPECT_EQ(Count(mark, "CreateIndexBuffer("), 1u);
  EXPECT_EQ(Count(mark, name + ".Lock("), 1u);
  EXPECT_EQ(Count(mark, "SetIndices(" + name + ")"), 3u);
  EXPECT_EQ(buffer->GetGfxBuffer()->IndexAt(5), 5u);
  mark = Mark();
  buffer->SetIndex(5, 1);
  ASSERT_TRUE(buffer->SetIndices());
  ASSERT_TRUE(buffer->SetIndices());
  EXPECT_EQ(Count(mark, name + ".Lock("), 1u);
  EXPECT_EQ(buffer->GetGfxBuffer()->IndexAt(5), 1u);
}

TEST_F(DeviceIndexBufferTest, SubmeshTableGrowsAndChecksItsEntries) {
  auto buffer = Make(12, INDEX_FLAG_SYSTEM_MEMORY);
  buffer->SetGroupCount(2);
  buffer->SetGroupStart(0, 0);
  buffer->SetGroupStart(1, 6);
  buffer->SetGroupStart(2, 12);
  buffer->SetGroupCount(1);  // shrinking keeps the table
  EXPECT_EQ(buffer->GetGroupCount(), 1);
  EXPECT_EQ(buffer->GetGroupStart(1), 6);
  buffer->SetGroupStart(2, 99);
  EXPECT_EQ(buffer->GetGroupStart(2), 0);
  EXPECT_EQ(buffer->GetGroupStart(-1), 0);
  EXPECT_TRUE(log.Contains("DeviceIndexBuffer::SetGroupStart: entry 2 outside the 1 submeshes"));
  buffer->SetGroupCount(2);
  EXPECT_EQ(buffer->GetGroupStart(2), 12);
}

struct RestoreRecord {
  int calls = 0;
  DeviceIndexBuffer* buffer = nullptr;
  bool answer = true;
};

bool RecordRestore(DeviceIndexBuffer* buffer, void* user) {
  auto* record = static_cast<RestoreRecord*>(user);
  ++record->calls;
  record->buffer = buffer;
  return record->answer;
}

TEST_F(DeviceIndexBufferTest, ResetRemakesDynamicBuffersAndAsksTheirCallback) {
  auto fixed = Make(6, 0);
  auto dynamic = Make(30, INDEX_FLAG_DYNAMIC_EMPTY);
  ASSERT_EQ(dynamic->Reserve(9), 0);
  dynamic->SetLockMode(INDEX_UNLOCKED);
  RestoreRecord record;
  dynamic->SetRestoreCallback(RecordRestore, &record);
  GfxIndexBuffer* fixedBefore = fixed->GetGfxBuffer();

  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  size_t mark = Mark();
  ASSERT_TRUE(device->ResetDevice());
  EXPECT_EQ(Count(mark, "CreateIndexBuffer("), 1u);
  EXPECT_TRUE(Logged("CreateIndexBuffer(120, Dynamic|WriteOnly, Index32, Default) -> " +
                     dynamic->GetGfxBuffer()->LogName()));
  EXPECT_EQ(fixed->GetGfxBuffer(), fixedBefore);
  EXPECT_EQ(dynamic->GetCount(), 9);
  EXPECT_EQ(dynamic->GetPrimitiveCount(), 3);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.buffer, dynamic.get());

  // A callback that cannot rebuild fails the restore: the device stays lost and
  // tries again the next frame.
  record.answer = false;
  Gfx()->SimulateDeviceLoss();
  device->Present();
  EXPECT_FALSE(device->ResetDevice());
  EXPECT_FALSE(device->ResetDevice());
  EXPECT_EQ(device->GetDeviceState(), DEVICE_LOST);
  EXPECT_EQ(record.calls, 2);
  record.answer = true;
  EXPECT_TRUE(device->ResetDevice());
  EXPECT_EQ(record.calls, 3);
  EXPECT_EQ(device->GetDeviceState(), DEVICE_READY);
}

TEST_F(DeviceIndexBufferTest, BuffersOutlivingTheDeviceLetGoOfTheirObjects) {
  auto buffer = Make(6, INDEX_FLAG_DYNAMIC);
  ASSERT_TRUE(buffer->SetLockMode(INDEX_LOCK_WRITE));
  device.reset();
  EXPECT_EQ(buffer->GetGfxBuffer(), nullptr);
  EXPECT_EQ(buffer->GetLockMode(), INDEX_UNLOCKED);
  EXPECT_FALSE(buffer->SetIndices());
  buffer->SetIndex(0, 1);  // refused quietly: nothing to write into
}

}  // namespace

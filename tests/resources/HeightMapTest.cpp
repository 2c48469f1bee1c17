// Height maps: the grid with its header and word planes, the sampled-down
// load of large grids, the raw layout, saving, and refused files.
#include "resources/HeightMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "common/LogRecorder.h"

namespace {

class HeightMapTest : public ResourceFixture {
 protected:
  // A header in the writer's layout; mirrorLine empty leaves the eighth line out.
  static std::string Header(int columns, int rows, const std::string& mirrorLine = "mirror        no",
                            const char* byteOrder = "LSBFIRST", double x = 0.0, double y = 0.0, double cell = 1.0) {
    std::string text = "ncols         " + std::to_string(columns) + "\n" + "nrows         " + std::to_string(rows) +
                       "\n" + "xllcorner     " + std::to_string(x) + "\n" + "yllcorner     " + std::to_string(y) +
                       "\n" + "cellsize      " + std::to_string(cell) + "\n" + "NODATA_value  -9999\n" +
                       "byteorder     " + byteOrder + "\n";
    return text + mirrorLine;
  }

  // count floats 0, 1, 2, ... in file order.
  static std::string Counting(int count) {
    std::string bytes(size_t(count) * 4, '\0');
    for (int i = 0; i < count; ++i) {
      float value = float(i);
      std::memcpy(&bytes[size_t(i) * 4], &value, 4);
    }
    return bytes;
  }

  static std::string Words(std::initializer_list<uint32_t> words) {
    std::string bytes;
    for (uint32_t word : words) bytes.append(reinterpret_cast<const char*>(&word), 4);
    return bytes;
  }

  static std::vector<float> Heights(const HeightMap* map) {
    return std::vector<float>(map->heights, map->heights + map->width * map->height);
  }
};

TEST_F(HeightMapTest, MirrorDecidesWhichMapRowAFileRowFills) {
  struct Case {
    const char* mirrorLine;
    uint32_t mirror;
    std::vector<float> heights;
  };
  const Case cases[] = {
      {"mirror        no", 0, {0, 1, 2, 3, 4, 5}},
      {"mirror        mirror_y", 2, {3, 4, 5, 0, 1, 2}},
      {"", 2, {3, 4, 5, 0, 1, 2}},  // no eighth line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirrorLine);
    temp.Write("grid.hdr", Header(3, 2, c.mirrorLine));
    temp.Write("grid.flt", Counting(6));
    HeightMap& map = *new HeightMap("grid.flt");
    EXPECT_EQ(map.GetState(), RESOURCE_LOADED);
    EXPECT_EQ(map.width, 3);
    EXPECT_EQ(map.height, 2);
    EXPECT_EQ(map.mirror, c.mirror);
    EXPECT_EQ(Heights(&map), c.heights);
    map.Release();
  }
}

TEST_F(HeightMapTest, HeaderGivesCornersAndCellSize) {
  temp.Write("grid.hdr", Header(3, 2, "mirror        no", "LSBFIRST", 10, 20, 2));
  temp.Write("grid.flt", Counting(6));
  HeightMap* map = GetHeightMap("grid.flt");
  EXPECT_FLOAT_EQ(map->minCorner.x, 10.0f);
  EXPECT_FLOAT_EQ(map->minCorner.y, 20.0f);
  EXPECT_FLOAT_EQ(map->maxCorner.x, 14.0f);
  EXPECT_FLOAT_EQ(map->maxCorner.y, 22.0f);
  EXPECT_FLOAT_EQ(map->GetCellSize().x, 2.0f);
  EXPECT_FLOAT_EQ(map->GetCellSize().y, 2.0f);
  map->Release();
}

TEST_F(HeightMapTest, BigEndianGridsAreSwapped) {
  std::string bytes = Counting(6);
  for (size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 3]), std::swap(bytes[i + 1], bytes[i + 2]);
  temp.Write("grid.hdr", Header(3, 2, "mirror        no", "MSBFIRST"));
  temp.Write("grid.flt", bytes);
  HeightMap& map = *new HeightMap("grid.flt");
  EXPECT_EQ(Heights(&map), (std::vector<float>{0, 1, 2, 3, 4, 5}));
  map.Release();
}

TEST_F(HeightMapTest, GridsLargerThan1025BothWaysAreSampledDown) {
  struct Case {
    int columns, rows;
    int width, height;
  };
  const Case cases[] = {{2049, 2049, 1025, 1025}, {2049, 1000, 2049, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    temp.Write("big.hdr", Header(c.columns, c.rows));
    temp.Write("big.flt", Counting(c.columns * c.rows));
    HeightMap& map = *new HeightMap("big.flt");
    ASSERT_EQ(map.width, c.width);
    ASSERT_EQ(map.height, c.height);
    const float stepX = float(c.columns) / float(map.width == c.columns ? 1 : 1025);
    const float stepY = float(c.rows) / float(map.height == c.rows ? 1 : 1025);
    for (int r : {0, 1, 7, map.height - 1})
      for (int col : {0, 1, 513, map.width - 1}) {
        int sourceRow = map.height == c.rows ? r : int(float(r) * stepY);
        int sourceColumn = map.width == c.columns ? col : int(float(col) * stepX);
        EXPECT_EQ(map.heights[r * map.width + col], float(sourceRow * c.columns + sourceColumn))
            << "at " << col << ", " << r;
      }
    map.Release();
  }
}

TEST_F(HeightMapTest, WordPlanesFromTheDatFile) {
  temp.Write("grid.hdr", Header(2, 1));
  temp.Write("grid.flt", Counting(2));
  struct Case {
    const char* name;
    std::string dat;  // "<none>": no file
    std::vector<uint32_t> second, third;
  };
  const Case cases[] = {
      {"one block", Words({7, 8}), {0xFFFFFFFF, 0xFFFFFFFF}, {7, 8}},
      {"two blocks", Words({1, 2, 7, 8}), {1, 2}, {7, 8}},
      {"no file", "<none>", {0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(temp.Path("grid.dat").c_str());
    if (c.dat != "<none>") temp.Write("grid.dat", c.dat);
    HeightMap& map = *new HeightMap("grid.flt");
    ASSERT_NE(map.secondPlane, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(map.secondPlane, map.secondPlane + 2), c.second);
    EXPECT_EQ(std::vector<uint32_t>(map.thirdPlane, map.thirdPlane + 2), c.third);
    map.Release();
  }
}

TEST_F(HeightMapTest, GridSaveAndLoadRoundTrip) {
  HeightMap* map = HeightMap::HeightMapBlank(3, 2);
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 6; ++i) {
    map->heights[i] = float(i) * 1.5f - 2.0f;
    map->secondPlane[i] = 0x100u + uint32_t(i);
    map->thirdPlane[i] = 0x200u + uint32_t(i);
  }
  map->minCorner = float2(10.25f, -3.5f);
  map->maxCorner = float2(14.25f, -1.5f);
  for (uint32_t mirror : {0u, HeightMap::kMirrorY}) {
    SCOPED_TRACE(mirror);
    map->mirror = mirror;
    ASSERT_TRUE(map->SaveAs(temp.Path("saved.flt").c_str()));
    HeightMap& loaded = *new HeightMap(temp.Path("saved.flt").c_str());
    EXPECT_EQ(loaded.mirror, mirror);
    EXPECT_EQ(Heights(&loaded), Heights(map));
    EXPECT_EQ(std::vector<uint32_t>(loaded.secondPlane, loaded.secondPlane + 6),
              std::vector<uint32_t>(map->secondPlane, map->secondPlane + 6));
    EXPECT_EQ(std::vector<uint32_t>(loaded.thirdPlane, loaded.thirdPlane + 6),
              std::vector<uint32_t>(map->thirdPlane, map->thirdPlane + 6));
    EXPECT_NEAR(loaded.minCorner.x, 10.25f, 1e-6);
    EXPECT_NEAR(loaded.minCorner.y, -3.5f, 1e-6);
    EXPECT_NEAR(loaded.maxCorner.x, 14.25f, 1e-6);
    EXPECT_NEAR(loaded.maxCorner.y, -1.5f, 1e-6);  // square cells: the header keeps one size
    loaded.Release();
  }
  map->Release();
}

TEST_F(HeightMapTest, RawLayoutLoadsAndSavesHeightsAndThirdPlane) {
  std::string raw = Words({2, 2}) + Counting(4) + Words({9, 8, 7, 6});
  temp.Write("t.raw", raw);
  HeightMap& map = *new HeightMap("t.raw");
  EXPECT_EQ(map.GetState(), RESOURCE_LOADED);
  EXPECT_EQ(Heights(&map), (std::vector<float>{0, 1, 2, 3}));
  EXPECT_EQ(map.secondPlane, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(map.thirdPlane, map.thirdPlane + 4), (std::vector<uint32_t>{9, 8, 7, 6}));

  ASSERT_TRUE(map.SaveAs(temp.Path("copy.raw").c_str()));
  EXPECT_EQ(temp.Read("copy.raw"), raw);
  // No second plane: the grid's ".dat" gets what loading gives for one absent.
  ASSERT_TRUE(map.SaveAs(temp.Path("copy.flt").c_str()));
  EXPECT_EQ(temp.Read("copy.dat"), Words({~0u, ~0u, ~0u, ~0u, 9, 8, 7, 6}));
  map.Release();
}

TEST_F(HeightMapTest, DamagedFilesAreRefusedWithoutPlanes) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::string header;  // for ".flt"
  };
  const Case cases[] = {
      {"grid shorter than its header", "a.flt", Counting(5), Header(3, 2)},
      {"no columns", "a.flt", Counting(6), Header(0, 2)},
      {"negative rows", "a.flt", Counting(6), Header(3, -2)},
      {"columns not a number", "a.flt", Counting(6), "ncols         x\nnrows         2\n"},
      {"20-digit columns", "a.flt", Counting(6), "ncols         99999999999999999999\nnrows         2\n"},
      {"a billion points", "a.flt", Counting(6), Header(100000, 100000)},
      {"raw shorter than its planes", "a.raw", Words({2, 2}) + Counting(4) + Words({1, 2, 3}), ""},
      {"raw without a size", "a.raw", "ab", ""},
      {"raw of width 0", "a.raw", Words({0, 2}) + Counting(4), ""},
      {"raw whose sizes overflow", "a.raw", Words({0x10000, 0x10001}) + Counting(4), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    temp.Write(c.file, c.bytes);
    temp.Write("a.hdr", c.header);
    HeightMap& map = *new HeightMap(c.file);
    EXPECT_EQ(map.GetState(), RESOURCE_LOAD_ERROR);
    EXPECT_EQ(map.heights, nullptr);
    EXPECT_EQ(map.thirdPlane, nullptr);
    EXPECT_EQ(map.width * map.height, 0);
    EXPECT_TRUE(log.Contains("HeightMap: \""));
    map.Release();
  }
}

TEST_F(HeightMapTest, GridWithoutHeaderIsRefused) {
  LogRecorder log;
  temp.Write("lonely.flt", Counting(4));
  HeightMap& map = *new HeightMap("lonely.flt");
  EXPECT_EQ(map.GetState(), RESOURCE_LOAD_ERROR);
  EXPECT_EQ(map.heights, nullptr);
  EXPECT_TRUE(log.Contains("has no header file beside it"));
  map.Release();
}

TEST_F(HeightMapTest, MissingFileGivesStateFourAndNoPlanes) {
  LogRecorder log;
  HeightMap* map = GetHeightMap("nowhere.flt");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_TRUE(log.Contains("Missing resource: \"nowhere.flt\""));
  map->Release();
}

TEST_F(HeightMapTest, BlankAndEmptyNamedMaps) {
  HeightMap* blank = HeightMap::HeightMapBlank(4, 3);
  ASSERT_NE(blank, nullptr);
  blank->FillHeights(2.5f);
  blank->FillThirdPlane(0);
  blank->FillSecondPlane(0xFF);
  EXPECT_EQ(Heights(blank), std::vector<float>(12, 2.5f));
  EXPECT_EQ(blank->thirdPlane[11], 0u);
  EXPECT_EQ(blank->secondPlane[0], 0xFFFFFFFFu);
  EXPECT_EQ(blank->GetMemoryUsage(), 12u);
  blank->Release();

  LogRecorder log;
  EXPECT_EQ(HeightMap::HeightMapBlank(0, 3), nullptr);
  EXPECT_EQ(HeightMap::HeightMapBlank(100000, 100000), nullptr);
  EXPECT_TRUE(log.Contains("cannot be made"));

  HeightMap& empty = *new HeightMap("");
  EXPECT_EQ(empty.width, 1);
  EXPECT_EQ(empty.height, 1);
  ASSERT_NE(empty.heights, nullptr);
  EXPECT_EQ(empty.heights[0], 0.0f);
  EXPECT_EQ(empty.thirdPlane[0], 0u);
  EXPECT_EQ(empty.secondPlane, nullptr);
  EXPECT_EQ(empty.GetCellSize().x, 0.0f);
  empty.Release();
}

}  // namespace

#include "resources/HeightMap.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

namespace {

// Points a map may hold: the byte count of two planes must fit the streams'
// int sizes.
constexpr int64_t kMaxPoints = INT32_MAX / 8;

// The value of the reader's next header line: the key is padded to 14
// characters and only the line order identifies it.
std::string ReadGridHeaderValue(ReaderStream& reader) {
  std::string line;
  reader.ReadLine(line);
  return line.size() > 14 ? line.substr(14) : std::string();
}

// A whole decimal integer in int range, or false.
bool ParseInt(const std::string& text, int& value) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long parsed = strtoll(start, &end, 10);
  if (end == start || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = int(parsed);
  return true;
}

bool ContainsNoCase(const std::string& text, const char* part) { return strcasestr(text.c_str(), part) != nullptr; }

void SwapBytes(float* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t word;
    std::memcpy(&word, &values[i], 4);
    word = __builtin_bswap32(word);
    std::memcpy(&values[i], &word, 4);
  }
}

// Reads count words; what the file lacks is zero.
void ReadWords(ReaderStream& reader, uint32_t* words, int64_t count) {
  int64_t bytes = count * 4;
  int got = reader.Read(words, int(bytes));
  if (got < 0) got = 0;
  std::memset(reinterpret_cast<uint8_t*>(words) + got, 0, size_t(bytes - got));
}

bool WriteAll(WriterStream& writer, const void* data, int64_t bytes) {
  return bytes == 0 || writer.Write(data, int(bytes)) == int(bytes);
}

}  // namespace

struct HeightMap::GridHeader {
  int columns = 0;
  int rows = 0;
  float2 corner;
  float cellSize = 0.0f;
  bool bigEndian = false;
};

HeightMap::HeightMap(const char* name, const char* options) : ResourceRef(name, options) {
  if (name && *name) {
    Load();
    return;
  }
  width = height = 1;
  heights = reinterpret_cast<float*>(&unownedCells_[0]);
  thirdPlane = &unownedCells_[1];
}

HeightMap* HeightMap::HeightMapBlank(int columns, int rows) {
  if (columns < 1 || rows < 1 || int64_t(columns) * rows > kMaxPoints) {
    LogPrintf("HeightMap: a blank map of %d x %d points cannot be made", columns, rows);
    return nullptr;
  }
  auto* map = new HeightMap(nullptr);
  if (!map->AllocatePlanes(columns, rows)) {
    map->Release();
    return nullptr;
  }
  map->minCorner = float2(-1.0f, -1.0f);
  map->maxCorner = float2(1.0f, 1.0f);
  return map;
}

void HeightMap::FreePlanes() {
  planes_.reset();
  heights = nullptr;
  secondPlane = thirdPlane = nullptr;
  width = height = 0;
}

bool HeightMap::AllocatePlanes(int columns, int rows) {
  FreePlanes();
  const int64_t points = int64_t(columns) * rows;
  planes_.reset(new (std::nothrow) uint32_t[size_t(points) * 3]);
  if (!planes_) {
    LogPrintf("HeightMap: no memory for %d x %d points of \"%s\"", columns, rows, GetPath());
    return false;
  }
  width = columns;
  height = rows;
  heights = reinterpret_cast<float*>(planes_.get());
  secondPlane = planes_.get() + points;
  thirdPlane = planes_.get() + 2 * points;
  return true;
}

bool HeightMap::Refuse(const char* why) {
  LogPrintf("HeightMap: \"%s\" %s", GetPath(), why);
  FreePlanes();
  SetState(RESOURCE_LOAD_ERROR);
  return false;
}

void HeightMap::Load() {
  FreePlanes();
  SetState(RESOURCE_LOADED);
  FileSystem* fileSystem = GetFileSystem();
  if (!fileSystem || !fileSystem->Exists(GetPath())) {
    ReportMissingResource(GetPath());
    SetState(RESOURCE_FILE_MISSING);
    return;
  }
  mirror = 0;
  if (HasFileExtension(GetPath(), "flt"))
    LoadGrid();
  else if (HasFileExtension(GetPath(), "raw"))
    LoadRaw();
  StoreFileTime();
}

bool HeightMap::ReadGridHeader(GridHeader& header) {
  std::string headerPath = ChangeExtension(GetPath(), "hdr");
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(headerPath.c_str(), 0));
  if (!reader) return Refuse("has no header file beside it");
  bool counted = ParseInt(ReadGridHeaderValue(*reader), header.columns);
  counted = ParseInt(ReadGridHeaderValue(*reader), header.rows) && counted;
  header.corner.x = float(atof(ReadGridHeaderValue(*reader).c_str()));
  header.corner.y = float(atof(ReadGridHeaderValue(*reader).c_str()));
  header.cellSize = float(atof(ReadGridHeaderValue(*reader).c_str()));
  ReadGridHeaderValue(*reader);  // NODATA_value: every value is a height
  header.bigEndian = ContainsNoCase(ReadGridHeaderValue(*reader), "MSBFIRST");
  // Without the line the rows are stored bottom up.
  std::string mirrorValue = ReadGridHeaderValue(*reader);
  mirror = kMirrorY;
  if (mirrorValue.find("no") != std::string::npos) mirror = 0;
  if (mirrorValue.find("mirror_y") != std::string::npos) mirror = kMirrorY;
  if (!counted || header.columns < 1 || header.rows < 1 ||
      int64_t(header.columns) * header.rows > kMaxPoints)
    return Refuse("has a header whose ncols and nrows are not a grid size");
  return true;
}

bool HeightMap::LoadGrid() {
  GridHeader header;
  if (!ReadGridHeader(header)) return false;
  std::unique_ptr<ReaderStream> grid(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  if (!grid) return Refuse("cannot be opened");
  if (grid->GetSize() < int64_t(header.columns) * header.rows * 4) return Refuse("is shorter than its header's grid");
  if (!ReadGridRows(*grid, header)) return false;
  minCorner = header.corner;
  maxCorner = float2(header.corner.x + float(header.columns - 1) * header.cellSize,
                     header.corner.y + float(header.rows - 1) * header.cellSize);
  LoadWordPlanes();
  return true;
}

bool HeightMap::ReadGridRows(ReaderStream& grid, const GridHeader& header) {
  const bool reduce = header.columns > kMaxLoadedSide && header.rows > kMaxLoadedSide;
  if (!AllocatePlanes(reduce ? kMaxLoadedSide : header.columns, reduce ? kMaxLoadedSide : header.rows))
    return Refuse("is too large to load");
  std::vector<float> row(size_t(header.columns));
  const int rowBytes = header.columns * 4;
  const float stepX = float(header.columns) / float(kMaxLoadedSide);
  const float stepY = float(header.rows) / float(kMaxLoadedSide);
  for (int r = 0; r < height; ++r) {
    // A reduced map samples whole source rows, read once each.
    int sourceRow = reduce ? std::min(int(float(r) * stepY), header.rows - 1) : r;
    grid.Seek(int(int64_t(sourceRow) * rowBytes));
    if (grid.Read(row.data(), rowBytes) != rowBytes) return Refuse("could not be read whole");
    if (header.bigEndian) SwapBytes(row.data(), header.columns);
    float* mapRow = heights + int64_t(MapRowOf(r)) * width;
    if (reduce)
      for (int c = 0; c < width; ++c) mapRow[c] = row[size_t(std::min(int(float(c) * stepX), header.columns - 1))];
    else
      std::memcpy(mapRow, row.data(), size_t(rowBytes));
  }
  return true;
}

void HeightMap::LoadWordPlanes() {
  const int64_t points = int64_t(width) * height;
  std::unique_ptr<ReaderStream> planes(
      GetFileSystem()->OpenRead(ChangeExtension(GetPath(), "dat").c_str(), READ_BINARY));
  if (planes && planes->GetSize() > points * 4) {
    ReadWords(*planes, secondPlane, points);
    ReadWords(*planes, thirdPlane, points);
    return;
  }
  // One block (or none) is the third plane; the second is what an absent
  // block means to the terrain: all bits set.
  FillSecondPlane(0xFF);
  if (planes)
    ReadWords(*planes, thirdPlane, points);
  else
    FillThirdPlane(0);
}

bool HeightMap::LoadRaw() {
  std::unique_ptr<ReaderStream> reader(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  if (!reader) return Refuse("cannot be opened");
  int columns = int(reader->ReadU32());
  int rows = int(reader->ReadU32());
  if (columns < 1 || rows < 1 || int64_t(columns) * rows > kMaxPoints)
    return Refuse("has a width or height that is not a grid size");
  const int64_t points = int64_t(columns) * rows;
  if (reader->GetSize() - 8 < points * 8) return Refuse("is shorter than its heights and word plane");
  if (!AllocatePlanes(columns, rows)) return Refuse("is too large to load");
  // A raw map has heights and the third plane only.
  secondPlane = nullptr;
  thirdPlane = planes_.get() + points;
  ReadWords(*reader, planes_.get(), points * 2);
  return true;
}

bool HeightMap::SaveAs(const char* path) {
  if (!path || !*path) return false;
  if (!heights) {
    LogPrintf("HeightMap::SaveAs: \"%s\" has no heights to save", GetPath());
    return false;
  }
  if (HasFileExtension(path, "flt")) return SaveGrid(path);
  if (HasFileExtension(path, "raw")) return SaveRaw(path);
  LogPrintf("HeightMap::SaveAs: \"%s\" is not a height-map format (flt, raw)", path);
  return false;
}

bool HeightMap::SaveGrid(const char* path) {
  FileSystem* fileSystem = GetFileSystem();
  const int64_t points = int64_t(width) * height;
  std::unique_ptr<WriterStream> grid(fileSystem->OpenWrite(path, WRITE_BINARY));
  bool written = grid != nullptr;
  for (int fileRow = 0; written && fileRow < height; ++fileRow)
    written = WriteAll(*grid, heights + int64_t(MapRowOf(fileRow)) * width, int64_t(width) * 4);
  if (!written || !grid->Close()) {
    LogPrintf("HeightMap::SaveAs: writing \"%s\" failed", path);
    return false;
  }

  std::string planesPath = ChangeExtension(path, "dat");
  std::unique_ptr<WriterStream> planes(fileSystem->OpenWrite(planesPath.c_str(), WRITE_BINARY));
  written = planes != nullptr;
  if (written && secondPlane) {
    written = WriteAll(*planes, secondPlane, points * 4);
  } else if (written) {
    // Loading reads an absent second plane as all bits set; save it so.
    std::vector<uint32_t> allSet(size_t(width), 0xFFFFFFFFu);
    for (int r = 0; written && r < height; ++r) written = WriteAll(*planes, allSet.data(), int64_t(width) * 4);
  }
  if (written) written = WriteAll(*planes, thirdPlane, points * 4);
  if (!written || !planes->Close()) {
    LogPrintf("HeightMap::SaveAs: writing \"%s\" failed", planesPath.c_str());
    return false;
  }

  std::string headerPath = ChangeExtension(path, "hdr");
  std::unique_ptr<WriterStream> header(fileSystem->OpenWrite(headerPath.c_str(), WRITE_BINARY));
  if (header) {
    float2 cell = GetCellSize();
    header->Printf("ncols         %d\n", width);
    header->Printf("nrows         %d\n", height);
    header->Printf("xllcorner     %f\n", double(minCorner.x));
    header->Printf("yllcorner     %f\n", double(minCorner.y));
    header->Printf("cellsize      %f\n", double(cell.x));
    header->WriteString("NODATA_value  -9999\n");
    header->WriteString("byteorder     LSBFIRST\n");
    header->WriteString((mirror & kMirrorY) ? "mirror        mirror_y" : "mirror        no");
  }
  if (!header || !header->Close()) {
    LogPrintf("HeightMap::SaveAs: writing \"%s\" failed", headerPath.c_str());
    return false;
  }
  return true;
}

bool HeightMap::SaveRaw(const char* path) {
  const int64_t points = int64_t(width) * height;
  std::unique_ptr<WriterStream> writer(GetFileSystem()->OpenWrite(path, WRITE_BINARY));
  uint32_t sizes[2] = {uint32_t(width), uint32_t(height)};
  std::vector<uint32_t> zeros;
  const uint32_t* third = thirdPlane;
  if (!third) {
    zeros.assign(size_t(points), 0);
    third = zeros.data();
  }
  bool written = writer && WriteAll(*writer, sizes, 8) && WriteAll(*writer, heights, points * 4) &&
                 WriteAll(*writer, third, points * 4);
  if (!written || !writer->Close()) {
    LogPrintf("HeightMap::SaveAs: writing \"%s\" failed", path);
    return false;
  }
  return true;
}

void HeightMap::FillHeights(float value) {
  if (heights) std::fill(heights, heights + int64_t(width) * height, value);
}

void HeightMap::FillSecondPlane(uint8_t byte) {
  if (secondPlane) std::memset(secondPlane, byte, size_t(int64_t(width) * height * 4));
}

void HeightMap::FillThirdPlane(uint8_t byte) {
  if (thirdPlane) std::memset(thirdPlane, byte, size_t(int64_t(width) * height * 4));
}

float2 HeightMap::GetCellSize() const {
  // A side of one point has no cells.
  return float2(width > 1 ? (maxCorner.x - minCorner.x) / float(width - 1) : 0.0f,
                height > 1 ? (maxCorner.y - minCorner.y) / float(height - 1) : 0.0f);
}

HeightMap* GetHeightMap(const char* name) { return GetResource<HeightMap>(name, nullptr); }

#include "render/MeshObjFile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/ReaderStream.h"
#include "render/Mesh.h"
#include "render/MeshTextNumbers.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters the tokenizer keeps inside a number token after its digits.
bool IsNumberTail(char c) {
  return IsDigit(c) || c == '.' || c == 'x' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A signed integer as atoi reads it, then the rest of its number token.
int ReadCornerNumber(ObjLineCursor& cursor) {
  const char* start = cursor.at;
  if (cursor.at < cursor.end && (*cursor.at == '-' || *cursor.at == '+')) ++cursor.at;
  while (cursor.at < cursor.end && IsNumberTail(*cursor.at)) ++cursor.at;
  return AtoiRange(start, cursor.at);
}

bool StartsCornerNumber(const ObjLineCursor& cursor) {
  if (cursor.AtEnd()) return false;
  char c = *cursor.at;
  if (IsDigit(c)) return true;
  return (c == '-' || c == '+') && cursor.at + 1 < cursor.end && IsDigit(cursor.at[1]);
}

bool TakeSlash(ObjLineCursor& cursor) {
  cursor.SkipBlanks();
  if (cursor.AtEnd() || *cursor.at != '/') return false;
  ++cursor.at;
  cursor.SkipBlanks();
  return true;
}

// A corner number as an index into a list of `count` elements read so far:
// negative numbers count back from the last; 0 stays 0 (no element).
int Resolve(int number, size_t count) { return number < 0 ? int(count) + 1 + number : number; }

// The distinct corners in order of first use, found through an open-addressing
// table of their indexes.
class CornerTable {
 public:
  struct Key {
    int position, uv, normal;
    bool operator==(const Key&) const = default;
  };

  // The index of the key, entering it when new.
  uint32_t Find(const Key& key, uint8_t writtenMask) {
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    size_t slot = Hash(key) & (slots_.size() - 1);
    while (slots_[slot] != kEmpty) {
      uint32_t index = slots_[slot];
      if (keys_[index] == key) {
        written_[index] |= writtenMask;
        return index;
      }
      slot = (slot + 1) & (slots_.size() - 1);
    }
    slots_[slot] = uint32_t(keys_.size());
    keys_.push_back(key);
    written_.push_back(writtenMask);
    return slots_[slot];
  }
  // Room for `corners` keys at most and a table sized for `expected` distinct
  // ones, so neither list is regrown (and copied) while the faces are read.
  void Reserve(size_t expected, size_t corners) {
    keys_.reserve(corners);
    written_.reserve(corners);
    size_t slots = 64;
    while ((expected + 1) * 2 > slots) slots *= 2;
    if (slots > slots_.size()) Rehash(slots);
  }
  const std::vector<Key>& Keys() const { return keys_; }
  // Bits 1, 2, 4: position, texture coordinate, normal written in the file.
  uint8_t Written(size_t index) const { return written_[index]; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static uint64_t Hash(const Key& key) {
    uint64_t h = uint32_t(key.position) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + uint32_t(key.uv) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 31) + uint32_t(key.normal) * 0x165667B19E3779F9ull;
    return h ^ (h >> 32);
  }
  void Grow() { Rehash(std::max<size_t>(64, slots_.size() * 2)); }
  void Rehash(size_t slotCount) {
    std::vector<uint32_t> slots(slotCount, kEmpty);
    for (uint32_t index = 0; index < keys_.size(); ++index) {
      size_t slot = Hash(keys_[index]) & (slots.size() - 1);
      while (slots[slot] != kEmpty) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = index;
    }
    slots_ = std::move(slots);
  }

  std::vector<uint32_t> slots_;
  std::vector<Key> keys_;
  std::vector<uint8_t> written_;
};

struct ObjContent {
  std::vector<float3> positions;
  std::vector<float3> normals;
  std::vector<float2> uvs;
  CornerTable corners;
  std::vector<int3> triangles;
  int shortFaces = 0;
  std::vector<ObjCorner> faceCorners;  // the face being read
  std::vector<uint32_t> face;
};

// A face of fewer than three corners adds no vertex either.
void ReadFace(ObjLineCursor& cursor, ObjContent& content) {
  std::vector<ObjCorner>& corners = content.faceCorners;
  corners.clear();
  ObjCorner corner;
  while (ReadObjFaceVertex(cursor, corner)) corners.push_back(corner);
  if (corners.size() < 3) {
    ++content.shortFaces;
    return;
  }
  std::vector<uint32_t>& face = content.face;
  face.clear();
  for (const ObjCorner& c : corners) {
    CornerTable::Key key;
    key.position = Resolve(c.position, content.positions.size());
    // A corner written p names texture coordinate p and normal p as well (p as
    // resolved, when it counts back).
    key.uv = c.uvWritten || c.normalWritten ? Resolve(c.uv, content.uvs.size()) : key.position;
    key.normal = c.normalWritten ? Resolve(c.normal, content.normals.size()) : key.position;
    uint8_t written = 1 | (c.uvWritten ? 2 : 0) | (c.normalWritten ? 4 : 0);
    face.push_back(content.corners.Find(key, written));
  }
  for (size_t k = 2; k < face.size(); ++k)
    content.triangles.push_back(int3(int(face[0]), int(face[k - 1]), int(face[k])));
}

// `word` is lower-case letters; ORing in 0x20 folds exactly the upper-case
// letters onto them, as strncasecmp does, without a call per line.
bool WordIs(const char* begin, const char* end, const char* word) {
  for (; begin < end; ++begin, ++word)
    if (*word == '\0' || char(*begin | 0x20) != *word) return false;
  return *word == '\0';
}

void ReadLines(const char* begin, const char* end, ObjContent& content) {
  TextLineCursor lines(begin, end);
  const char* lineBegin;
  const char* lineEnd;
  while (lines.Next(lineBegin, lineEnd)) {
    ObjLineCursor cursor{lineBegin, lineEnd};
    cursor.SkipBlanks();
    const char* word = cursor.at;
    while (!cursor.AtEnd() && !IsBlank(*cursor.at)) ++cursor.at;
    const char* wordEnd = cursor.at;
    if (word == wordEnd || *word == '#') continue;
    if (WordIs(word, wordEnd, "v") || WordIs(word, wordEnd, "vn")) {
      float x = ReadSignedFloat(cursor);
      float y = ReadSignedFloat(cursor);
      float z = ReadSignedFloat(cursor);
      (wordEnd - word == 1 ? content.positions : content.normals).push_back(float3(x, y, -z));
    } else if (WordIs(word, wordEnd, "vt")) {
      float u = ReadSignedFloat(cursor);
      float v = ReadSignedFloat(cursor);
      content.uvs.push_back(float2(u, v));
    } else if (WordIs(word, wordEnd, "f")) {
      ReadFace(cursor, content);
    }
    // Groups, objects, materials, smoothing groups and unknown statements are
    // skipped with their line.
  }
}

// Upper bounds of what the file holds, from a cheap first pass over its lines:
// the lists are sized once instead of doubling, which would touch about twice
// the memory they end with, and fresh pages are most of what a large load costs.
struct ObjCounts {
  size_t positions = 0, normals = 0, uvs = 0, corners = 0, triangles = 0;
};

void CountLines(const char* begin, const char* end, ObjCounts& counts) {
  TextLineCursor lines(begin, end);
  const char* lineBegin;
  const char* lineEnd;
  while (lines.Next(lineBegin, lineEnd)) {
    const char* at = lineBegin;
    while (at < lineEnd && IsBlank(*at)) ++at;
    const char* word = at;
    while (at < lineEnd && !IsBlank(*at)) ++at;
    if (WordIs(word, at, "v")) {
      ++counts.positions;
    } else if (WordIs(word, at, "vt")) {
      ++counts.uvs;
    } else if (WordIs(word, at, "vn")) {
      ++counts.normals;
    } else if (WordIs(word, at, "f")) {
      // Every corner is a word after a blank, so the word starts bound the
      // corners (blanks around slashes only make more words); counted byte by
      // byte without a branch, which is all this pass can afford.
      size_t words = 0;
      for (; at + 1 < lineEnd; ++at) words += (uint8_t(at[0]) <= uint8_t(' ')) & (uint8_t(at[1]) > uint8_t(' '));
      counts.corners += words;
      if (words >= 3) counts.triangles += words - 2;
    }
  }
}

// The text goes through one small buffer a block at a time: a large file then
// costs no fresh pages for its text, only for what it holds. A line cut by the
// block's end moves to the front and is finished by the next block; a line
// longer than the buffer grows it.
template <typename LinesReader>
void ReadBlocks(ReaderStream& stream, LinesReader&& readLines) {
  constexpr size_t kBlock = size_t(64) << 10;
  std::unique_ptr<char[]> buffer(new char[kBlock]);
  size_t capacity = kBlock, kept = 0;
  for (;;) {
    if (kept == capacity) {
      std::unique_ptr<char[]> larger(new char[capacity * 2]);
      std::memcpy(larger.get(), buffer.get(), kept);
      buffer = std::move(larger);
      capacity *= 2;
    }
    int got = stream.Read(buffer.get() + kept, int(capacity - kept));
    if (got <= 0) break;
    const char* fresh = buffer.get() + kept;
    const char* end = fresh + got;
    const char* lastLf = static_cast<const char*>(memrchr(fresh, '\n', size_t(got)));
    if (!lastLf) {
      kept += size_t(got);
      continue;
    }
    readLines(buffer.get(), lastLf + 1);
    kept = size_t(end - (lastLf + 1));
    std::memmove(buffer.get(), lastLf + 1, kept);
  }
  // The last line may end without a line feed.
  readLines(buffer.get(), buffer.get() + kept);
}

// Two passes over the stream: the counts, then the statements into lists of
// that size.
void ReadStatements(ReaderStream& stream, ObjContent& content) {
  ObjCounts counts;
  ReadBlocks(stream, [&](const char* begin, const char* end) { CountLines(begin, end, counts); });
  stream.Seek(0);
  content.positions.reserve(counts.positions);
  content.normals.reserve(counts.normals);
  content.uvs.reserve(counts.uvs);
  // The corner counts are bounds a file of stray words could inflate: past
  // this the lists grow as they fill instead.
  constexpr size_t kMostReserved = size_t(1) << 24;
  size_t corners = std::min(counts.corners, kMostReserved);
  content.triangles.reserve(std::min(counts.triangles, kMostReserved));
  // Most files use about as many distinct corners as their longest list.
  content.corners.Reserve(std::min(corners, std::max({counts.positions, counts.normals, counts.uvs})), corners);
  ReadBlocks(stream, [&](const char* begin, const char* end) { ReadLines(begin, end, content); });
}

template <typename T>
T Element(const std::vector<T>& list, int number, int& outside) {
  if (number >= 1 && size_t(number) <= list.size()) return list[size_t(number - 1)];
  ++outside;
  return T();
}

}  // namespace

void ObjLineCursor::SkipBlanks() {
  while (at < end && IsBlank(*at)) ++at;
}

float ReadSignedFloat(ObjLineCursor& cursor) {
  cursor.SkipBlanks();
  const char* start = cursor.at;
  while (!cursor.AtEnd() && !IsBlank(*cursor.at)) ++cursor.at;
  if (cursor.at - start == 1 && *start == '-') return -ReadSignedFloat(cursor);
  return float(AtofRange(start, cursor.at));
}

bool ReadObjFaceVertex(ObjLineCursor& cursor, ObjCorner& corner) {
  cursor.SkipBlanks();
  if (!StartsCornerNumber(cursor)) return false;
  corner = ObjCorner();
  corner.position = ReadCornerNumber(cursor);
  const char* afterPosition = cursor.at;
  if (!TakeSlash(cursor)) {
    cursor.at = afterPosition;
    return true;
  }
  if (!TakeSlash(cursor)) {
    corner.uv = ReadCornerNumber(cursor);
    corner.uvWritten = true;
    const char* afterUv = cursor.at;
    if (!TakeSlash(cursor)) {
      cursor.at = afterUv;
      return true;
    }
  }
  corner.normal = ReadCornerNumber(cursor);
  corner.normalWritten = true;
  return true;
}

bool LoadMeshObj(Mesh& mesh, const char* path) {
  FileSystem* files = ResourceRef::GetFileSystem();
  std::unique_ptr<ReaderStream> stream(files ? files->OpenRead(path, 0) : nullptr);
  if (!stream) {
    LogPrintf("Error: OBJ file '%s' cannot be read", path);
    return false;
  }
  ObjContent content;
  ReadStatements(*stream, content);
  stream.reset();
  const std::vector<CornerTable::Key>& keys = content.corners.Keys();
  if (!mesh.Init(int(std::min<size_t>(keys.size(), INT32_MAX)),
                 int(std::min<size_t>(content.triangles.size(), INT32_MAX)), VERTEX_POS | VERTEX_NORMAL | VERTEX_UV1)) {
    LogPrintf("Error: OBJ file '%s' holds more than a mesh can", path);
    return false;
  }

  int outside = 0;
  bool uOutside = false, vOutside = false;
  int ignored = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    const CornerTable::Key& key = keys[i];
    uint8_t written = content.corners.Written(i);
    // Only numbers the file wrote count as faults; the texture coordinate and
    // normal a bare p implies may well not exist.
    mesh.SetVertexPoint(int(i), Element(content.positions, key.position, outside));
    mesh.SetVertexNormal(int(i), Element(content.normals, key.normal, (written & 4) ? outside : ignored));
    float2 uv = Element(content.uvs, key.uv, (written & 2) ? outside : ignored);
    uv.y = 1.0f - uv.y;
    mesh.SetVertexUV(int(i), uv);
    if (uv.x < 0.0f || uv.x > 1.0f) uOutside = true;
    if (uv.y < 0.0f || uv.y > 1.0f) vOutside = true;
  }
  if (uOutside || vOutside) mesh.SetFlagBits(MESH_UV_OUTSIDE_UNIT);

  if (DeviceIndexBuffer* indices = mesh.GetIndexBuffer()) {
    indices->SetLockMode(INDEX_LOCK_WRITE);
    for (size_t t = 0; t < content.triangles.size(); ++t) {
      const int3& triangle = content.triangles[t];
      indices->SetTriangle(int(t), uint32_t(triangle.x), uint32_t(triangle.y), uint32_t(triangle.z));
      mesh.SetTriangleFlag(int(t), 0);
    }
    indices->SetLockMode(INDEX_UNLOCKED);
  }
  if (DeviceVertexBuffer* vertices = mesh.GetVertexBuffer())
    vertices->SetUsageBits(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit,
                           (uOutside ? 0 : kMeshUsageUInsideUnit) | (vOutside ? 0 : kMeshUsageVInsideUnit));
  if (outside > 0)
    LogPrintf("Warning: OBJ file '%s': %d corner numbers name no element and read as zero", path, outside);
  if (content.shortFaces > 0)
    LogPrintf("Warning: OBJ file '%s': %d faces of fewer than three corners skipped", path, content.shortFaces);
  mesh.MarkEdit();
  mesh.Update();
  return true;
}

#include "render/MeshTextFile.h"

#include <cstring>
#include <memory>

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/PathHelpers.h"
#include "core/Tokenizer.h"
#include "core/WriterStream.h"
#include "render/Mesh.h"
#include "render/MeshObjFile.h"
#include "render/MeshTextNumbers.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "resources/ResourceRegistry.h"

namespace {

FileSystem* MeshFiles() { return ResourceRef::GetFileSystem(); }

// The words of the vertexformat value, each selecting one block.
struct FormatWord {
  const char* word;
  uint32_t bit;
};
constexpr FormatWord kFormatWords[] = {
    {"point", VERTEX_POS},     {"normal", VERTEX_NORMAL},   {"uv", VERTEX_UV1},
    {"color", VERTEX_DIFFUSE}, {"weights", VERTEX_WEIGHT1},
};

// Reads a mesh file held in memory. Data lines are taken straight from the
// buffer; name=value lines go through the tokenizer at the same position.
class MeshTextReader {
 public:
  MeshTextReader(Mesh& mesh, const char* path, const std::string& text)
      : mesh_(mesh),
        path_(path),
        text_(text),
        reader_(text.data(), int(text.size())),
        lines_(text.data(), text.data() + text.size()) {}

  bool Read();

 private:
  bool Refuse() {
    LogPrintf("Error: Invalid mesh file '%s'", path_);
    return false;
  }
  // The file ended inside a block: nothing of it is kept.
  bool Truncated(const char* block) {
    LogPrintf("Error: Invalid mesh file '%s': it ends in its %s", path_, block);
    mesh_.Init(0, 0, 0);
    return false;
  }
  std::optional<std::string> NextValue() {
    reader_.Seek(int(lines_.Position() - text_.data()));
    std::optional<std::string> value = ReadMeshHeaderValue(reader_, tokenizer_);
    lines_.SetPosition(text_.data() + reader_.Tell());
    return value;
  }
  // The count of a block's count line; empty when the line is missing.
  std::optional<int> NextCount() {
    std::optional<std::string> value = NextValue();
    if (!value) return std::nullopt;
    return AtoiRange(value->data(), value->data() + value->size());
  }
  bool NextLine() { return lines_.Next(line_, lineEnd_); }
  float3 LineFloat3() {
    float v[3];
    ParseFloatPieces(line_, lineEnd_, v, 3);
    return float3(v[0], v[1], v[2]);
  }
  bool ReadVertexBlocks(uint32_t format);
  bool ReadTriangles(bool strip);

  Mesh& mesh_;
  const char* path_;
  const std::string& text_;
  MemoryReader reader_;
  Tokenizer tokenizer_;
  TextLineCursor lines_;
  const char* line_ = nullptr;
  const char* lineEnd_ = nullptr;
  bool uOutside_ = false;
  bool vOutside_ = false;
};

bool MeshTextReader::Read() {
  std::optional<std::string> header[4];
  for (auto& value : header) {
    value = NextValue();
    if (!value) return Refuse();
  }
  const int vertexCount = AtoiRange(header[0]->data(), header[0]->data() + header[0]->size());
  const int indexCount = AtoiRange(header[1]->data(), header[1]->data() + header[1]->size());
  uint32_t format = 0;
  for (const FormatWord& word : kFormatWords)
    if (header[2]->find(word.word) != std::string::npos) format |= word.bit;
  const bool strip = header[3]->find("trianglestrip") != std::string::npos;
  const bool hasFlags = header[3]->find("triangleflags") != std::string::npos;

  // Every vertex and every index the header announces takes at least one byte
  // of the file, so larger counts are a broken or hostile header, refused before
  // the buffers are sized for them.
  // No index at all is a mesh of points, as the writer saves one; one or two
  // indices make no triangle and are a broken header.
  const long size = long(text_.size());
  if (vertexCount < 1 || indexCount < 0 || (indexCount > 0 && indexCount < 3) || vertexCount > size ||
      indexCount > size)
    return Refuse();
  const int triangleCount = indexCount == 0 ? 0 : strip ? indexCount - 2 : indexCount / 3;
  if (!mesh_.Init(vertexCount, triangleCount, format)) return Refuse();

  if (!ReadVertexBlocks(format)) return false;

  DeviceIndexBuffer* indices = mesh_.GetIndexBuffer();
  if (indices) indices->SetLockMode(INDEX_LOCK_WRITE);
  bool complete = ReadTriangles(strip);
  if (complete && hasFlags) {
    std::optional<int> count = NextCount();
    for (int t = 0; complete && t < count.value_or(0); ++t) {
      complete = NextLine();
      if (complete) mesh_.SetTriangleFlag(t, AtoiRange(line_, lineEnd_));
    }
    complete = complete && count.has_value();
  } else if (complete) {
    for (int t = 0; t < mesh_.GetTriangleRecordCount(); ++t) mesh_.SetTriangleFlag(t, 0);
  }
  if (indices) indices->SetLockMode(INDEX_UNLOCKED);
  if (!complete) return Truncated(hasFlags ? "triangles or flags" : "triangles");
  if (hasFlags) mesh_.GroupTrianglesByFlag();

  if (DeviceVertexBuffer* vertices = mesh_.GetVertexBuffer())
    vertices->SetUsageBits(kMeshUsageUInsideUnit | kMeshUsageVInsideUnit,
                           (uOutside_ ? 0 : kMeshUsageUInsideUnit) | (vOutside_ ? 0 : kMeshUsageVInsideUnit));
  mesh_.MarkEdit();
  mesh_.Update();
  return true;
}

bool MeshTextReader::ReadVertexBlocks(uint32_t format) {
  // The blocks come in this order whatever order the format names them in.
  const uint32_t blocks[] = {VERTEX_POS, VERTEX_NORMAL, VERTEX_UV1, VERTEX_DIFFUSE, VERTEX_WEIGHT1};
  for (uint32_t block : blocks) {
    if (!(format & block)) continue;
    // The block's own count, not the header's: lines past the vertex count are
    // reported by the accessors and skipped.
    std::optional<int> count = NextCount();
    if (!count) return Truncated("vertex blocks");
    for (int i = 0; i < *count; ++i) {
      if (!NextLine()) return Truncated("vertex blocks");
      switch (block) {
        case VERTEX_POS:
          mesh_.SetVertexPoint(i, LineFloat3());
          break;
        case VERTEX_NORMAL:
          mesh_.SetVertexNormal(i, LineFloat3());
          break;
        case VERTEX_UV1: {
          float uv[2];
          ParseFloatPieces(line_, lineEnd_, uv, 2);
          mesh_.SetVertexUV(i, float2(uv[0], uv[1]));
          if (uv[0] < 0.0f || uv[0] > 1.0f) uOutside_ = true;
          if (uv[1] < 0.0f || uv[1] > 1.0f) vOutside_ = true;
          if (uOutside_ || vOutside_) mesh_.SetFlagBits(MESH_UV_OUTSIDE_UNIT);
          break;
        }
        case VERTEX_DIFFUSE:
          mesh_.SetVertexColor(i, uint32_t(AtoiRange(line_, lineEnd_)));
          break;
        default:
          mesh_.MarkEdit();
          break;  // skin weights are read past, not kept
      }
    }
  }
  return true;
}

bool MeshTextReader::ReadTriangles(bool strip) {
  std::optional<int> count = NextCount();
  if (!count) return false;
  if (!strip) {
    for (int t = 0; t < *count; ++t) {
      if (!NextLine()) return false;
      int32_t v[3];
      ParseIntPieces(line_, lineEnd_, v, 3);
      mesh_.SetTriangle(t, v[0], v[1], v[2]);
    }
    return true;
  }
  // A strip of fewer than three indices makes no triangle; its lines are still
  // its own.
  if (*count < 3) {
    for (int k = 0; k < *count; ++k)
      if (!NextLine()) return false;
    return true;
  }
  int s[3];
  for (int k = 0; k < 2; ++k) {
    if (!NextLine()) return false;
    s[k] = AtoiRange(line_, lineEnd_);
  }
  for (int t = 0; t <= *count - 3; ++t) {
    if (!NextLine()) return false;
    s[2] = AtoiRange(line_, lineEnd_);
    // Every other triangle of a strip turns the other way round.
    if (t % 2 == 0)
      mesh_.SetTriangle(t, s[0], s[1], s[2]);
    else
      mesh_.SetTriangle(t, s[0], s[2], s[1]);
    s[0] = s[1];
    s[1] = s[2];
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadMeshHeaderValue(ReaderStream& reader, Tokenizer& tokenizer) {
  if (tokenizer.NextToken(reader) == TOKEN_END || tokenizer.NextToken(reader) == TOKEN_END) return std::nullopt;
  std::string value;
  reader.ReadLine(value, '\n');
  return value;
}

bool LoadMeshText(Mesh& mesh, const char* path) {
  FileSystem* files = MeshFiles();
  std::unique_ptr<ReaderStream> stream(files ? files->OpenRead(path, 0) : nullptr);
  if (!stream) {
    LogPrintf("Error: Mesh file '%s' cannot be read", path);
    return false;
  }
  // The size counts the CRs text mode drops; what was read is what counts.
  std::string text(size_t(std::max(stream->GetSize(), 0)), '\0');
  text.resize(size_t(std::max(stream->Read(text.data(), int(text.size())), 0)));
  stream.reset();
  return MeshTextReader(mesh, path, text).Read();
}

void LoadMesh(Mesh& mesh, const char* path) {
  mesh.Init(0, 0, 0);
  mesh.SetState(RESOURCE_LOADED);
  FileSystem* files = MeshFiles();
  if (files && path && files->Exists(path)) {
    std::string extension = GetFileExtension(path);
    if (extension == "mesh")
      LoadMeshText(mesh, path);
    else if (extension == "obj")
      LoadMeshObj(mesh, path);
    else
      LogPrintf("Unknown mesh format: '%s'", path);
    return;
  }
  ReportMissingResource(path);
  mesh.MarkEdit();
  mesh.SetState(RESOURCE_FILE_MISSING);
  mesh.Update();
}

bool SaveMeshText(Mesh& mesh, const char* path) {
  FileSystem* files = MeshFiles();
  std::unique_ptr<WriterStream> writer(files && path ? files->OpenWrite(path, 0) : nullptr);
  if (!writer) {
    LogPrintf("Error: Mesh file '%s' cannot be written", path ? path : "");
    return false;
  }
  const int vertexCount = mesh.GetVertexCount();
  const int triangleCount = mesh.GetTriangleCount();
  bool hasFlags = false;
  for (int t = 0; t < mesh.GetTriangleRecordCount(); ++t) hasFlags = hasFlags || mesh.GetTriangleFlag(t) != 0;

  writer->Printf("vertexcount=%d\n", vertexCount);
  writer->Printf("indexcount=%d\n", triangleCount * 3);
  writer->Printf("vertexformat=(point,normal,uv)\n");
  writer->Printf(hasFlags ? "indexformat=trianglelist,triangleflags\n" : "indexformat=trianglelist\n");
  // Elements the format lacks read as zero.
  const DeviceVertexBuffer* vertices = mesh.GetVertexBuffer();
  writer->Printf("points=%d\n", vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    float3 p = vertices->GetPosition(i);
    writer->Printf("\t%f %f %f\n", double(p.x), double(p.y), double(p.z));
  }
  writer->Printf("normals=%d\n", vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    float3 n = vertices->GetNormal(i);
    writer->Printf("\t%f %f %f\n", double(n.x), double(n.y), double(n.z));
  }
  writer->Printf("uvs=%d\n", vertexCount);
  for (int i = 0; i < vertexCount; ++i) {
    float2 uv = vertices->GetUV(i, 0);
    writer->Printf("\t%f %f\n", double(uv.x), double(uv.y));
  }
  writer->Printf("triangles=%d\n", triangleCount);
  for (int t = 0; t < triangleCount; ++t) {
    int3 triangle = mesh.GetTriangle(t);
    writer->Printf("\t%d %d %d\n", triangle.x, triangle.y, triangle.z);
  }
  if (hasFlags) {
    writer->Printf("flags=%d\n", triangleCount);
    for (int t = 0; t < triangleCount; ++t) writer->Printf("\t%d\n", mesh.GetTriangleFlag(t));
  }
  if (writer->HasFailed() || !writer->Close()) {
    LogPrintf("Error: Mesh file '%s' could not be saved", path);
    return false;
  }
  return true;
}

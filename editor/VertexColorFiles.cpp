/*
 * Reads and writes per-vertex light-map colours as text and keeps a float array and a device
 * buffer of packed colours in step. On write a colour goes from floats through PackVertexColour to
 * the file; on read it goes from the file through ParseColour to the buffer. ResizeVertexColors
 * unpacks the buffer back into floats. EditorLightMaps forwards the seam's calls to these free
 * functions, and InstallEditorLightMaps registers one static instance.
 */
#include "editor/VertexColorFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/Color.h"
#include "core/FileSystem.h"
#include "core/IdPath.h"
#include "core/Log.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"
#include "editor/LightBake.h"
#include "render/device/DeviceVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "scene/Branch.h"

namespace {

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr size_t kMaxPathLength = 259;

// Returns null, logged, when there is no device or no buffer; ReadVertexColors then returns false,
// and ResizeVertexColors leaves the stream null.
DeviceVertexBuffer* MakeColourStream(int count) {
  RenderDevice* device = GetRenderDevice();
  DeviceVertexBuffer* stream = device ? device->CreateVertexBuffer() : nullptr;
  if (!stream) {
    LogPrintf("Error: no render device makes the vertex colours");
    return nullptr;
  }
  stream->Create(count, VERTEX_DIFFUSE, 0);
  return stream;
}

bool IsBlank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

// "vertexcount = <n>" with any spacing around '='; false for anything else.
bool ParseHeader(const std::string& line, int& count) {
  // %n stores how many characters the scan used, so the rest of the line can be checked as blank;
  // %n is not counted in the return, hence the check against 1.
  int used = 0;
  if (std::sscanf(line.c_str(), " vertexcount = %d%n", &count, &used) != 1) return false;
  return count >= 0 && IsBlank(line.c_str() + used);
}

// One packed colour: optional leading blanks, 1 to 8 hexadecimal digits, blanks.
bool ParseColour(const std::string& line, uint32_t& colour) {
  const char* text = line.c_str();
  while (*text == ' ' || *text == '\t') ++text;
  int digits = 0;
  uint32_t value = 0;
  // A ninth digit is admitted only to be refused by digits > 8. Example: "  FF00FF00\r" gives 8
  // digits and value 0xFF00FF00, and the '\r' counts as blank.
  for (; digits < 9; ++digits, ++text) {
    const char c = *text;
    int nibble = -1;
    if (c >= '0' && c <= '9') nibble = c - '0';
    else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
    if (nibble < 0) break;
    value = (value << 4) | uint32_t(nibble);
  }
  if (digits == 0 || digits > 8 || !IsBlank(text)) return false;
  colour = value;
  return true;
}

// The branch file name made safe as a folder below the maps folder.
std::string SafeFolderName(const char* name) {
  std::string safe = name;
  for (char& c : safe)
    if (c == '\\') c = '/';
  if (!safe.empty() && safe[0] == '/') safe[0] = '_';
  for (char& c : safe)
    if (c == ':') c = '_';
  // Replace every ".." part (between separators or the ends) by "_".
  std::string out;
  // start may equal size(), so a last part is copied even when it is empty. Example: "a/../b"
  // becomes "a/_/b", and "C:\x" becomes "C_/x".
  size_t start = 0;
  while (start <= safe.size()) {
    size_t end = safe.find('/', start);
    if (end == std::string::npos) end = safe.size();
    std::string part = safe.substr(start, end - start);
    out += part == ".." ? "_" : part;
    if (end < safe.size()) out += '/';
    start = end + 1;
  }
  return out;
}

uint32_t PackChannel(float value) {
  // !(value > 0) sends NaN and negatives to 0. Example: 0.5 times 255 is 127.5, which lround
  // rounds to 128.
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return uint32_t(std::lround(value * 255.0f));
}

}  // namespace

uint32_t PackVertexColour(const float4& colour) {
  return PackChannel(colour.w) << 24 | PackChannel(colour.x) << 16 | PackChannel(colour.y) << 8 | PackChannel(colour.z);
}

void InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b, float a) {
  if (!stream) return;
  const int n = stream->GetCount();
  // The floats grow but never shrink, every entry is set, and only the first n packed colours are
  // written.
  if (colours.size() < size_t(n)) colours.resize(size_t(n));
  const float4 colour(r, g, b, a);
  for (float4& entry : colours) entry = colour;
  const uint32_t packed = PackVertexColour(colour);
  for (int i = 0; i < n; ++i) stream->SetDiffuse(i, 0, packed);
}

bool ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count) {
  if (count < 0) count = 0;
  // This is the only path that keeps the buffer's colours; a stream that already has floats, or
  // that is too small, falls through.
  if (stream && colours.empty() && count <= stream->GetCount()) {
    colours.resize(size_t(count));
    for (int i = 0; i < count; ++i) colours[size_t(i)] = ARGBToColor(stream->GetColor(i, 0));
    return true;
  }
  // A too-small stream is dropped with the floats, so both are rebuilt at count. A larger stream
  // keeps its own count, and existing floats keep their size.
  if (stream && stream->GetCount() < count) {
    delete stream;
    stream = nullptr;
    colours.clear();
  }
  if (!stream) stream = MakeColourStream(count);
  if (colours.empty()) colours.resize(size_t(count));
  return false;
}

bool WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours) {
  if (!stream) return false;
  FileSystem* files = FileSystem::Get();
  std::unique_ptr<WriterStream> writer(files && path ? files->OpenWrite(path, WRITE_CREATE_FOLDERS) : nullptr);
  if (!writer) {
    LogPrintf("Error: vertex color file '%s' cannot be written", path ? path : "");
    return false;
  }
  const int n = stream->GetCount();
  writer->Printf("vertexcount = %d\n", n);
  for (int i = 0; i < n; ++i) {
    uint32_t packed = stream->GetColor(i, 0);
    // Floats win where they exist; vertices beyond their size write the buffer's own packed
    // colour.
    if (colours && size_t(i) < colours->size()) {
      packed = PackVertexColour((*colours)[size_t(i)]);
    }
    writer->Printf("\t%X\n", packed);
  }
  if (!writer->Close()) {
    LogPrintf("Error: vertex color file '%s' could not be written completely", path);
    return false;
  }
  return true;
}

bool ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count) {
  FileSystem* files = FileSystem::Get();
  std::unique_ptr<ReaderStream> reader(files && path ? files->OpenRead(path, 0) : nullptr);
  if (!reader) return false;
  if (count < 0) count = 0;

  std::string line;
  int fileCount = 0;
  int lineNumber = 1;
  bool clean = true;
  reader->ReadLine(line);
  // A bad header does not stop the read: with clean false and fileCount 0, every vertex becomes
  // opaque white and the call returns false.
  if (!ParseHeader(line, fileCount)) {
    LogPrintf("Error: %s(%d): expected \"vertexcount = <number>\"", path, lineNumber);
    clean = false;
    fileCount = 0;
  }
  if (!stream) stream = MakeColourStream(count);
  if (!stream) return false;
  // Example: count 100, a stream of 80 and a header of 90 set 80 vertices, and the call returns
  // false because 90 differs from 100.
  const int n = std::min(count, stream->GetCount());
  for (int i = 0; i < n; ++i) {
    uint32_t packed = kOpaqueWhite;
    if (clean && i < fileCount) {
      ++lineNumber;
      // Eof is checked before reading, so a file shorter than its header is reported at its first
      // missing line; clean then stops further reads.
      const bool atEnd = reader->Eof();
      if (!atEnd) reader->ReadLine(line);
      if (atEnd || !ParseColour(line, packed)) {
        LogPrintf("Error: %s(%d): %s", path, lineNumber, atEnd ? "the file ends early" : "not a vertex colour");
        clean = false;
        packed = kOpaqueWhite;
      }
    }
    stream->SetDiffuse(i, 0, packed);
  }
  return clean && fileCount == count;
}

std::string GetLightMapPath(Node* node, const char* extension) {
  if (!node) {
    LogPrintf("Error: a light-map path needs a node");
    return {};
  }
  Branch* branch = nullptr;
  int branches = 0;
  for (Node* up = node->GetParent(); up; up = up->GetParent()) {
    if (auto* found = dynamic_cast<Branch*>(up)) {
      branch = found;
      ++branches;
    }
  }
  std::string name;
  if (branches == 1) {
    const char* file = branch->GetBranchFile();
    name = SafeFolderName(file && *file ? file : branch->GetName());
  } else if (IdSystemOf(node->GetId()) == 0) {
    name = "scene";
  } else {
    IdPath idPath;
    char text[IdPath::kTextCapacity];
    idPath.FromId(node->GetId(), 0);
    idPath.ToText(text, sizeof text);
    name = text;
  }
  // Example: object number 12 below one branch with file "lv/x" and extension "txt" gives the maps
  // folder plus "lv/x/12.txt".
  std::string path =
      "zentrobe/maps/" + name + "/" + std::to_string(IdNumber(node->GetId())) + "." + (extension ? extension : "");
  if (path.size() > kMaxPathLength) {
    LogPrintf("Error: the light-map path of '%s' is longer than %zu characters", node->GetName(), kMaxPathLength);
    return {};
  }
  return path;
}

// --- the seam ------------------------------------------------------------------------

bool EditorLightMaps::ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count) {
  // The :: prefix reaches the free function, which the member of the same name would otherwise
  // hide.
  return ::ReadVertexColors(path, stream, count);
}

bool EditorLightMaps::WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours) {
  return ::WriteVertexColors(path, stream, colours);
}

void EditorLightMaps::InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b,
                                       float a) {
  ::InitVertexColors(colours, stream, r, g, b, a);
}

bool EditorLightMaps::ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count) {
  return ::ResizeVertexColors(colours, stream, count);
}

bool EditorLightMaps::BakeVertexLighting(Node* model, VertexColours& colours, DeviceVertexBuffer* stream,
                                         DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, float brightness) {
  return ::BakeVertexLighting(model, colours, stream, vertices, indices, brightness);
}

std::string EditorLightMaps::GetLightMapPath(Node* node, const char* extension) {
  return ::GetLightMapPath(node, extension);
}

// The function-local static lives until the program ends, so the registered pointer stays valid,
// and a second call registers the same instance.
void InstallEditorLightMaps() {
  static EditorLightMaps services;
  SetLightMapServices(&services);
}

#pragma once
// Vertex-colour light maps: one colour per mesh vertex, kept twice by its
// owner (floats for the bake, packed 0xAARRGGBB in a VERTEX_DIFFUSE device
// vertex buffer that the renderer draws as the vertices' diffuse colour), and
// the small text file that stores them:
//
//   vertexcount = <n>
//   \t<packed colour in upper-case hexadecimal, no prefix, no leading zeros>
//   ... one line per vertex, in vertex order
//
// The file lives under "zentrobe/maps/", in a folder named after the node's
// place in the scene (GetLightMapPath). Writes go through a temporary file;
// a failed write or a bad line is logged and reported. Main thread only.
#include <string>

#include "render/LightMapServices.h"

// The packed 0xAARRGGBB form of a light-map colour: each channel times 255,
// rounded to the nearest step and clamped to 0..255 (NaN gives 0), so that a
// colour read back from a file and written again keeps its value.
uint32_t PackVertexColour(const float4& colour);

// Sets every float and packed colour to (r, g, b, a); nothing without a stream.
// The floats are sized to the stream's vertex count when they hold fewer.
void InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b, float a);
// Sizes both forms for `count` vertices. True only when a stream existed
// without floats and held at least `count` colours: its colours are kept
// (unpacked into the floats). Otherwise a stream that is too small is
// replaced and the floats made; false.
bool ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count);
// Writes the stream's vertex count and one packed colour per vertex (from the
// floats when given, else the stream's own). False, logged, when the file
// cannot be written completely; an earlier file is then left as it was.
bool WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours);
// Reads the file into the stream (made for `count` vertices when missing).
// Vertices the file does not give, or that follow a bad line, become opaque
// white. True when the file opened, read cleanly and held exactly `count`
// colours. A missing file leaves the stream untouched.
bool ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count);
// "zentrobe/maps/<name>/<object number>.<extension>", name being the file of
// the node's one branch ancestor (the branch's own name when that is empty),
// else "scene" for a node of the root's id system or its id path. A name
// never leads out of the maps folder: an absolute start, ':' and ".." parts
// become '_'. Empty (logged) without a node or for a path over 259 characters.
std::string GetLightMapPath(Node* node, const char* extension);

// The editor's answers to the models' light-map seam.
class EditorLightMaps : public LightMapServices {
 public:
  bool ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count) override;
  bool WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours) override;
  void InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b,
                        float a) override;
  bool ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count) override;
  bool BakeVertexLighting(Node* model, VertexColours& colours, DeviceVertexBuffer* stream,
                          DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, float brightness) override;
  std::string GetLightMapPath(Node* node, const char* extension) override;
};

// Installs the editor's light maps into the seam (for the whole run).
void InstallEditorLightMaps();

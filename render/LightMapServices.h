#pragma once
// The light-map seam: what a Model asks of the editor's vertex-colour light
// maps. The light-map files (reading, writing, the path built from the node's
// place in the scene) and the bake belong to the editor's tools, which are
// built above the renderer and install their implementation here. Until they
// do, the null implementation answers every request with a failure and one log
// line naming the operation, so a scene that asks for light maps still loads
// and draws without them.
//
// The colours are kept twice by their owner: as floats (r, g, b, a) for the
// bake, and packed 0xAARRGGBB, one per vertex, in a device vertex buffer of
// format VERTEX_DIFFUSE that the owner attaches as vertex stream 1. Main
// thread only.
#include <string>
#include <vector>

#include "core/math/Vector.h"

class DeviceIndexBuffer;
class DeviceVertexBuffer;
class Node;

using VertexColours = std::vector<float4>;

class LightMapServices {
 public:
  virtual ~LightMapServices() = default;

  // Reads the vertex colour file into the stream (made for `count` vertices
  // when missing). True when the file opened and held exactly `count` colours.
  virtual bool ReadVertexColors(const char* path, DeviceVertexBuffer*& stream, int count);
  // Writes one packed colour per vertex of the stream (the float colours when
  // given). True when the file was written completely.
  virtual bool WriteVertexColors(const char* path, DeviceVertexBuffer* stream, const VertexColours* colours);
  // Every colour, float and packed, becomes (r, g, b, a); nothing without a stream.
  virtual void InitVertexColors(VertexColours& colours, DeviceVertexBuffer* stream, float r, float g, float b, float a);
  // Sizes both forms for `count` vertices; true when the existing packed
  // colours could be kept (unpacked into the floats).
  virtual bool ResizeVertexColors(VertexColours& colours, DeviceVertexBuffer*& stream, int count);
  // Bakes the scene's light at the mesh's vertices into both forms.
  virtual bool BakeVertexLighting(Node* model, VertexColours& colours, DeviceVertexBuffer* stream,
                                  DeviceVertexBuffer* vertices, DeviceIndexBuffer* indices, float brightness);
  // The path of the node's light-map file with the extension ("dat", "bmp");
  // empty when none can be built.
  virtual std::string GetLightMapPath(Node* node, const char* extension);
};

// The installed services; the null ones until the editor installs its own.
LightMapServices& GetLightMapServices();
// Installs the services (not owned); null puts the null ones back.
void SetLightMapServices(LightMapServices* services);

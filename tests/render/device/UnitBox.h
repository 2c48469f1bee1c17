#pragma once
// A unit box centred on the origin for drawing tests: 24 vertices (four per
// face, each face with its own normal, white diffuse colour and, when the
// format has them, texture coordinates spanning the face) and 36 indices,
// counter-clockwise seen from outside.
class DeviceIndexBuffer;
class DeviceVertexBuffer;

// Creates and fills both buffers; false when either cannot be created.
// withUV adds the first texture coordinate set to the vertex format.
bool FillUnitBox(DeviceVertexBuffer& vertices, DeviceIndexBuffer& indices, bool withUV);

#pragma once
// Wavefront OBJ files as meshes. Main thread only.
class Mesh;

// Reads an OBJ file into the mesh; false (logged) when it cannot be read.
bool LoadMeshObj(Mesh& mesh, const char* path);

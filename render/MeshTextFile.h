#pragma once
// The engine's own text mesh format ("*.mesh") and the one entry every mesh load
// goes through.
//
// A file is four header lines (vertexcount, indexcount, vertexformat,
// indexformat), then count-prefixed blocks of one record per line: points,
// normals, uvs (what the writer writes), colours and weights (read only, the
// weights dropped), the triangles as a list of three indices a line or (read
// only) a strip of one index a line, and with "triangleflags" a flags block.
// Every name=value line is read by position; the names are never compared.
// Numbers are written with "%f" and "%d", so a round trip keeps six decimals.
//
// The reader refuses (logged "Error: Invalid mesh file '...'", empty mesh) a
// header of fewer than 1 vertex or 3 indices, counts no file of its size could
// describe (before any buffer is made), and a file that ends before its blocks
// do. Records with bad vertex or triangle numbers are reported by the mesh's
// accessors and skipped. Main thread only.
#include <optional>
#include <string>

class Mesh;
class ReaderStream;
class Tokenizer;

// Empties the mesh (keeping its vertex format), then reads the file by its
// extension: "mesh" or "obj". A missing file is reported, state
// RESOURCE_FILE_MISSING, and the empty mesh is updated (holders hear of it);
// another extension is logged and leaves the mesh empty.
void LoadMesh(Mesh& mesh, const char* path);

// False (logged) when the file cannot be read or is refused.
bool LoadMeshText(Mesh& mesh, const char* path);

// Writes the mesh (points, normals and uvs whatever its format) through the file
// system's writer, which replaces the file only after a complete write. False,
// logged, when the file cannot be written.
bool SaveMeshText(Mesh& mesh, const char* path);

// The value of a name=value line: two tokens, then the rest of the line. Empty
// when the input ends before the two tokens.
std::optional<std::string> ReadMeshHeaderValue(ReaderStream& reader, Tokenizer& tokenizer);

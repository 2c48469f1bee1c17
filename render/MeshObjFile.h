#pragma once
// Wavefront OBJ files as meshes (there is no OBJ writer; meshes are saved in the
// text mesh format).
//
// Read: "v" (x, y, z, a fourth number ignored), "vt" (u, v, a third ignored),
// "vn", and "f" faces of three or more corners in the forms p, p/t, p//n and
// p/t/n (blanks around the slashes allowed), triangulated as fans around the
// first corner with the file's winding. Statement words are compared without
// regard to case; "g", "o", "mtllib", "usemtl", "s", comments and unknown
// statements are skipped line by line. Numbers are read whole, signed exponents
// included; negative corner numbers count back from the last element read so
// far. A corner written p also takes texture coordinate p and normal p.
//
// Every distinct (position, texture coordinate, normal) corner becomes one mesh
// vertex, in order of first use. Positions and normals get z negated and
// texture coordinates v flipped (1 - v), from the file's right-handed, bottom-up
// conventions to the engine's. The mesh has format VERTEX_POS | VERTEX_NORMAL |
// VERTEX_UV1.
//
// A number naming no element reads as zero values, and a face of fewer than
// three corners is skipped; each kind of fault gets one warning line a file
// with its count. Main thread only.
#include <string_view>

class Mesh;

// Reads an OBJ file into the mesh; false (logged) when it cannot be read or the
// mesh cannot hold it.
bool LoadMeshObj(Mesh& mesh, const char* path);

// Cursor over one line of OBJ text; the two readers below take their numbers
// from it.
struct ObjLineCursor {
  const char* at;
  const char* end;

  void SkipBlanks();
  bool AtEnd() const { return at >= end; }
};

// The next number of the line: a whole number text (sign, digits, fraction,
// exponent with its sign) read as the C library reads it; a lone "-" negates the
// number after it. A line without another number gives 0.
float ReadSignedFloat(ObjLineCursor& cursor);

// One face corner as written: the numbers and which of them the file wrote.
struct ObjCorner {
  int position = 0, uv = 0, normal = 0;
  bool uvWritten = false, normalWritten = false;
};

// Reads one corner at the cursor; false, reading nothing, when the cursor is not
// at a number.
bool ReadObjFaceVertex(ObjLineCursor& cursor, ObjCorner& corner);

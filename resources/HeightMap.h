#pragma once
// HeightMap: a regular grid of heights for the collision terrain, with two
// further planes of 32-bit words per grid point whose meaning is the
// terrain's. Planes are row-major: point (column c, row r) is element
// r * width + c.
//
// Files, by the path's extension (ASCII case folded):
//   "flt"  a float grid (rows of ncols little-endian floats) with its ".hdr"
//          header beside it: eight lines, each a key padded to 14 characters
//          and a value; only the line order counts. Line 7 "byteorder"
//          MSBFIRST means big-endian floats. Line 8 "mirror" is ours: "no"
//          keeps the file's row order, "mirror_y" (or no eighth line)
//          stores the rows bottom up. The word planes come from a ".dat"
//          beside it: one block (the third plane; the second is then all
//          bits set) or two blocks (second, then third). Grids wider and
//          taller than 1025 points are sampled down to 1025 x 1025.
//   "raw"  our own layout: width and height as 32-bit words, the heights,
//          then the third plane; such a map has no second plane.
// Files too short for the sizes they announce, or sizes below 1, are refused:
// state RESOURCE_LOAD_ERROR, a logged line, no planes.
//
// A reload frees the previous planes: the terrain reads the pointers anew
// after "resourcechanged". Main thread only.
#include <cstdint>
#include <memory>

#include "core/math/Vector.h"
#include "resources/ResourceRef.h"

class ReaderStream;

class HeightMap : public ResourceRef {
 public:
  // Both sides above this are sampled down to it on loading.
  static constexpr int kMaxLoadedSide = 1025;
  // The mirror bit: the grid file's rows are stored bottom up.
  static constexpr uint32_t kMirrorY = 2;

  // An empty name gives a 1 x 1 map (height 0, third-plane word 0, no second
  // plane); any other name loads the file.
  HeightMap(const char* name, const char* options = nullptr);
  // An unnamed map of width x height points with all three planes; their
  // contents are undefined until filled. Null (logged) for sizes below 1 or
  // too large to allocate.
  static HeightMap* HeightMapBlank(int width, int height);

  void Load() override;
  // Writes the map in the format of the path's extension; false (logged)
  // when a file cannot be written, or for an extension without a format.
  bool SaveAs(const char* path) override;
  uint32_t GetMemoryUsage() override { return uint32_t(width) * uint32_t(height); }

  // Sets every height to value.
  void FillHeights(float value);
  // Sets every byte of that plane; nothing without the plane.
  void FillSecondPlane(uint8_t byte);
  void FillThirdPlane(uint8_t byte);
  // The distance between neighbouring points along x and y.
  float2 GetCellSize() const;

  float* heights = nullptr;
  uint32_t* secondPlane = nullptr;
  uint32_t* thirdPlane = nullptr;
  int width = 0;
  int height = 0;
  float2 minCorner{-1.0f, -1.0f};
  float2 maxCorner{1.0f, 1.0f};
  uint32_t mirror = 0;

 private:
  struct GridHeader;

  void FreePlanes();
  // One owned allocation of the three planes, or false (logged) when the
  // size cannot be allocated.
  bool AllocatePlanes(int columns, int rows);
  bool Refuse(const char* why);
  bool LoadGrid();
  bool ReadGridHeader(GridHeader& header);
  bool ReadGridRows(ReaderStream& grid, const GridHeader& header);
  void LoadWordPlanes();
  bool LoadRaw();
  bool SaveGrid(const char* path);
  bool SaveRaw(const char* path);
  // The map row a file row goes to (or comes from).
  int MapRowOf(int fileRow) const { return (mirror & kMirrorY) ? height - 1 - fileRow : fileRow; }

  std::unique_ptr<uint32_t[]> planes_;
  // What an empty-named map points at: one height and one third-plane word.
  uint32_t unownedCells_[2] = {0, 0};
};

// The height map of that name through the one get-or-create sequence (shared,
// loaded, or a placeholder in state RESOURCE_FILE_MISSING); null for an empty
// name. The caller owns one reference.
HeightMap* GetHeightMap(const char* name);

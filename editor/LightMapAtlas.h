#pragma once
// Light-map atlases: many small light-map textures packed into one atlas
// image, so that the nodes drawing them share one device texture.
//
// The packer is generic: it takes any set of texture parts, packs them into
// shelves (rows of parts, tallest first) and copies their texels into a new
// blank texture. The editor command gathers the light maps of the selected
// nodes (those with the script method "GetLightMap"), packs them, saves the
// atlas image, writes its description beside it (the same path with the
// extension "txt", one line "x\ty\twidth\theight\tborder\t\"name\"" per part)
// and registers every part in the texture atlas map (resources/TextureAtlas.h).
// Main thread only; both show the wait cursor while they work.
#include "core/Types.h"
#include "core/math/Vector.h"

class Node;
class Texture;

// One part of an atlas; the array is owned by the caller and reordered by the
// packer.
struct AtlasPart {
  Texture* texture = nullptr;  // not owned
  bool placed = false;
  int32 sourceX = 0, sourceY = 0;  // the part's origin inside its device texture
  int32 x = 0, y = 0;              // place in the atlas (output)
  // The part's size. The packer adds the border on entry and takes it off on
  // success, so afterwards x, y, width, height name the inner rectangle.
  int32 width = 0, height = 0;
  int32 border = 0;  // empty texels around the part on each side
};

// The tallest part a shelf can hold, and the largest atlas side accepted.
constexpr int kAtlasMaxPartHeight = 2048;
constexpr int kAtlasMaxSide = 4096;

// Insertion sort by height, then width, both descending; equal keys keep
// their order.
void SortAtlasParts(AtlasPart* parts, int count);
// Takes record i out, moves the unplaced records after it (up to the first
// placed one) one place forward, puts record i behind them and marks it
// placed: unplaced records stay at the front in sorted order, placed ones
// collect at the back in reverse order of placement.
void MarkAtlasPartPlaced(AtlasPart* parts, int count, int i);
// Shelf packing into a page pageWidth wide: the used (width, height), or
// (0, 0) when some part cannot be placed (wider than the page, or taller than
// kAtlasMaxPartHeight). Sets placed, x and y.
int2 PackAtlasShelves(AtlasPart* parts, int count, int pageWidth);
// Packs the parts (borders included) into the smallest page of the candidate
// widths and copies them into a new blank texture of exactly the used size,
// the border frames zeroed. Null after the failure message box when no page
// of at most kAtlasMaxSide x kAtlasMaxSide holds them. The caller owns the
// texture's reference.
Texture* AssembleTextureAtlas(AtlasPart* parts, int count);

// The atlas command over the selection (asking first to take the whole
// subtree when one node is selected). True when an atlas was made, saved at
// atlasPath and its parts registered; kind names the parts in the question.
bool AssembleLightMapAtlasesCommand(const char* atlasPath, const char* kind);

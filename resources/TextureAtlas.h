#pragma once
// Texture atlases: many small images packed into one atlas image, so that the
// textures named after them share one device texture.
//
// The list file "atlases.txt" names the atlas images as quoted texts, one a
// line; reading stops at the first token that is not one. Each atlas image has
// a description file of the same folder and title with the extension "txt":
// records of five decimal integers (x, y, width, height, and a value the
// assembler keeps for itself) followed by the name of the part, quoted or a
// bare word. Part names are the resource names the texture loader asks for
// (normalised, ResourceRegistry.h) and match without regard to case; a later
// record of the same part replaces an earlier one. A record whose part name
// is missing is dropped; a record whose numbers are not plain decimal numbers
// ends the file's records.
//
// The atlas map is rebuilt when a scene is loaded and emptied by the Texture
// class clean-up; textures already loaded keep their rectangles until they
// reload. Main thread only.
#include "core/FixedString.h"
#include "core/Types.h"
#include "core/math/Vector.h"

struct TextureAtlasPart {
  FixedString atlasName;  // the atlas image as named in the list file
  int32 x = 0, y = 0, width = 0, height = 0;
  int32 assemblerValue = 0;  // written by the atlas assembler, unused by loading
};

// Clears the atlas map and reads every atlas named in the list file at path;
// remembers the path (also when the file cannot be opened) for
// SaveTextureAtlasList.
void LoadTextureAtlases(const char* path);
// Adds the parts of one atlas image's description file; logs "Using texture
// atlas '%s'" also when that file is missing.
void LoadTextureAtlas(const char* atlasName);
// The part of that name (without regard to case), or null. The pointer stays
// valid until the part is replaced or removed.
const TextureAtlasPart* FindTextureAtlasPart(const char* name);
// Sets the part with the atlas name normalised (the editor's atlas assembler).
void AddTextureAtlasPart(const char* partName, const char* atlasName, int x, int y, int width, int height,
                         int assemblerValue);
void RemoveTextureAtlasPart(const char* partName);
// Writes the remembered list file: each atlas image once (names compared
// without case), in the order of its first part's name. False when the file
// cannot be written whole.
bool SaveTextureAtlasList();
// Empties the atlas map.
void ClearTextureAtlases();
size_t GetTextureAtlasPartCount();

// The UV parts of the mock-up modelling tools, which fill the list.
struct TextureAtlasUVPart {
  float2 minUV;
  float2 maxUV;
  FixedString name;
};

class TextureAtlas {
 public:
  // The record's corners; i must be below the record count (else an assertion
  // report and zero).
  static float2 GetPartMinUV(int i);
  static float2 GetPartMaxUV(int i);
  static void AddUVPart(const TextureAtlasUVPart& part);
  static int GetUVPartCount();
  static void ClearUVParts();
};

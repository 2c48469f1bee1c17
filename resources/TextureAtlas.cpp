/*
 * Keeps a map from part names to rectangles in atlas images, filled from a list file and each
 * atlas's description file, edited through Add and Remove, and saved back as a list of atlas
 * names. LoadTextureAtlases empties the map, remembers the list path and then calls
 * LoadTextureAtlas for each quoted name. SaveTextureAtlasList writes to that remembered path, so
 * it needs an earlier load to have a target. A separate vector of UV parts, not tied to the map,
 * backs the static TextureAtlas methods.
 */
#include "resources/TextureAtlas.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Assertion.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ReaderStream.h"
#include "core/TextHelpers.h"
#include "core/Tokenizer.h"
#include "core/WriterStream.h"
#include "resources/ResourceRef.h"
#include "resources/ResourceRegistry.h"

namespace {

// Ordered by NoCaseLess; SaveTextureAtlasList walks it in this order.
std::map<std::string, TextureAtlasPart, NoCaseLess> g_parts;
// Set even when the list file cannot be opened; SaveTextureAtlasList writes here.
FixedString g_listPath;
std::vector<TextureAtlasUVPart> g_uvParts;

FileSystem* AtlasFiles() { return ResourceRef::GetFileSystem(); }

// Accepts 1 to 9 digits only, so atoi stays within int32 (999999999 is below 2^31 - 1); a sign, a
// decimal point or an empty token all fail and end the records.
bool IsDecimal(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void LoadTextureAtlases(const char* path) {
  ClearTextureAtlases();
  g_listPath.Assign(path);
  FileSystem* files = AtlasFiles();
  std::unique_ptr<ReaderStream> stream(files ? files->OpenRead(path, 0) : nullptr);
  if (!stream) return;
  Tokenizer tokenizer;
  while (tokenizer.NextToken(*stream) == TOKEN_STRING) {
    std::string atlasName = tokenizer.GetText();
    LoadTextureAtlas(atlasName.c_str());
  }
}

void LoadTextureAtlas(const char* atlasName) {
  std::string description = ChangeExtension(atlasName, "txt");
  FileSystem* files = AtlasFiles();
  std::unique_ptr<ReaderStream> stream(files ? files->OpenRead(description.c_str(), 0) : nullptr);
  if (stream) {
    Tokenizer tokenizer;
    int kind = tokenizer.NextToken(*stream);
    while (kind == TOKEN_NUMBER) {
      int32 values[5];
      bool numbers = true;
      // The first number was already read, either before the loop or as the token after the
      // previous record, so i == 0 reuses kind. For "10 20 64 32 0 grass" values become {10, 20,
      // 64, 32, 0} and the part is "grass".
      for (int i = 0; i < 5 && numbers; ++i) {
        if (i > 0) kind = tokenizer.NextToken(*stream);
        numbers = kind == TOKEN_NUMBER && IsDecimal(tokenizer.GetText());
        if (numbers) values[i] = int32(std::atoi(tokenizer.GetText().c_str()));
      }
      // A rectangle read from anything else would be garbage: the records end.
      if (!numbers) break;
      kind = tokenizer.NextToken(*stream);
      // If this token is a number, it becomes the first of the next record and the five values
      // just read are dropped; any other token ends the loop at the while test.
      if (kind != TOKEN_WORD && kind != TOKEN_STRING) continue;  // the next record starts here
      // operator[] inserts a new part or overwrites the one that compares equal, keeping that
      // entry's key spelling.
      TextureAtlasPart& part = g_parts[tokenizer.GetText()];
      part.atlasName.Assign(atlasName);
      part.x = values[0];
      part.y = values[1];
      part.width = values[2];
      part.height = values[3];
      part.assemblerValue = values[4];
      // Read ahead for the while test, which needs a number to start another record.
      kind = tokenizer.NextToken(*stream);
    }
  }
  LogPrintf("Using texture atlas '%s'", atlasName);
}

const TextureAtlasPart* FindTextureAtlasPart(const char* name) {
  // A null name is refused before it can reach the map lookup.
  if (!name || g_parts.empty()) return nullptr;
  auto found = g_parts.find(name);
  // Points into the map node, which std::map does not move when other parts are inserted.
  return found == g_parts.end() ? nullptr : &found->second;
}

void AddTextureAtlasPart(const char* partName, const char* atlasName, int x, int y, int width, int height,
                         int assemblerValue) {
  // Erasing first makes the stored key take partName's spelling instead of an earlier key equal
  // under NoCaseLess.
  RemoveTextureAtlasPart(partName);
  TextureAtlasPart part;
  // Unlike LoadTextureAtlas, which stores the atlas name as given, the name is normalised here.
  NormalizeResourceName(part.atlasName, atlasName);
  part.x = x;
  part.y = y;
  part.width = width;
  part.height = height;
  part.assemblerValue = assemblerValue;
  g_parts[partName] = part;
}

void RemoveTextureAtlasPart(const char* partName) { g_parts.erase(partName); }

bool SaveTextureAtlasList() {
  FileSystem* files = AtlasFiles();
  std::unique_ptr<WriterStream> writer(files ? files->OpenWrite(g_listPath.text, 0) : nullptr);
  if (!writer) {
    LogPrintf("SaveTextureAtlasList: cannot write '%s'", g_listPath.text);
    return false;
  }
  // Holds pointers into the parts' own names; they stay valid because the map is not changed
  // during the loop.
  std::vector<const char*> written;
  for (const auto& [name, part] : g_parts) {
    bool seen = false;
    for (const char* atlas : written) seen = seen || strcasecmp(atlas, part.atlasName.text) == 0;
    if (seen) continue;
    written.push_back(part.atlasName.text);
    writer->Printf("\"%s\"\n", part.atlasName.text);
  }
  // Either a failed write or a failed close counts. An empty map writes an empty file and returns
  // true.
  if (writer->HasFailed() || !writer->Close()) {
    LogPrintf("SaveTextureAtlasList: '%s' was not written", g_listPath.text);
    return false;
  }
  return true;
}

void ClearTextureAtlases() { g_parts.clear(); }

size_t GetTextureAtlasPartCount() { return g_parts.size(); }

float2 TextureAtlas::GetPartMinUV(int i) {
  // i is checked for being negative before the size_t cast, so a negative index cannot wrap to a
  // huge one.
  if (!ENGINE_CHECK(i >= 0 && size_t(i) < g_uvParts.size(), "UV part index out of range")) return float2();
  return g_uvParts[size_t(i)].minUV;
}

float2 TextureAtlas::GetPartMaxUV(int i) {
  if (!ENGINE_CHECK(i >= 0 && size_t(i) < g_uvParts.size(), "UV part index out of range")) return float2();
  return g_uvParts[size_t(i)].maxUV;
}

// These records are separate from g_parts; ClearTextureAtlases leaves them in place.
void TextureAtlas::AddUVPart(const TextureAtlasUVPart& part) { g_uvParts.push_back(part); }
int TextureAtlas::GetUVPartCount() { return int(g_uvParts.size()); }
void TextureAtlas::ClearUVParts() { g_uvParts.clear(); }

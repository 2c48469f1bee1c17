/*
 * Packs texture parts into one atlas page and turns the selected nodes' light maps into a saved,
 * registered atlas. AssembleTextureAtlas pads every part by its border and tries several page
 * widths through PackAtlasShelves. PackAtlasShelves sorts with SortAtlasParts and keeps the
 * unplaced records at the front through MarkAtlasPartPlaced. AssembleTextureAtlas then repacks at
 * the winning width, copies each part with CopyPart and takes the padding off again. The parts
 * array is reordered in place, so its original order is lost.
 */
#include "editor/LightMapAtlas.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Entity.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "core/ScriptFunction.h"
#include "core/WriterStream.h"
#include "editor/LightBake.h"
#include "editor/MockupPrimitives.h"
#include "editor/SelectionSet.h"
#include "editor/SubtreeCommands.h"
#include "platform/Dialogs.h"
#include "render/Model.h"
#include "render/device/DeviceTexture.h"
#include "resources/Texture.h"
#include "resources/TextureAtlas.h"
#include "scene/Node.h"

namespace {

// The best page area a candidate must beat.
constexpr int64 kAtlasAreaLimit = 100000000;

// Taller first, then wider at equal height; equal sizes compare false both ways, so the insertion
// sort keeps them in input order.
bool ComesBefore(const AtlasPart& a, const AtlasPart& b) {
  return a.height > b.height || (a.height == b.height && a.width > b.width);
}

// The first unplaced record (array order) that fits the space; -1 for none.
int FindFittingPart(const AtlasPart* parts, int count, int maxWidth) {
  // Unplaced records stay sorted at the front, so the first match is the tallest part that fits,
  // and no later part on a shelf is taller than the one that opened it.
  for (int i = 0; i < count; ++i) {
    if (!parts[i].placed && parts[i].height <= kAtlasMaxPartHeight && parts[i].width <= maxWidth) return i;
  }
  return -1;
}

// Copies the part's inner texels into the atlas at (x + border, y + border)
// after zeroing its padded rectangle. Rows go whole when both textures hold
// one ARGB word per texel, texel by texel otherwise.
void CopyPart(DeviceTexture& atlas, const AtlasPart& part) {
  const int inner_w = part.width - 2 * part.border;
  const int inner_h = part.height - 2 * part.border;
  int atlasPitch = 0;
  uint8_t* atlasRows = atlas.GetLockedArgbRows(&atlasPitch);
  // Zeroing the whole padded rectangle first leaves the border frame empty and clears any texels
  // the clipped copy below does not reach.
  for (int r = 0; r < part.height; ++r) {
    if (atlasRows) {
      std::memset(atlasRows + size_t(part.y + r) * size_t(atlasPitch) + size_t(part.x) * 4, 0, size_t(part.width) * 4);
    } else {
      for (int c = 0; c < part.width; ++c) atlas.SetPixel(part.x + c, part.y + r, 0);
    }
  }
  DeviceTexture* source = part.texture ? part.texture->GetDeviceTexture() : nullptr;
  if (!source) {
    LogPrintf("Error: atlas part '%s' has no image", part.texture ? part.texture->GetPath() : "");
    return;
  }
  if (!source->Lock(TEXTURE_LOCK_READ, 0)) {
    LogPrintf("Error: atlas part '%s' cannot be read", part.texture->GetPath());
    return;
  }
  int sourcePitch = 0;
  const uint8_t* sourceRows = source->GetLockedArgbRows(&sourcePitch);
  const int2 sourceSize = source->GetSize();
  // A part whose rectangle reaches past its image copies only what is there.
  const int copy_w = std::max(0, std::min(inner_w, sourceSize.x - part.sourceX));
  // Example: an image 64 wide with sourceX 60 and an inner width of 8 gives copy_w 4; a sourceX of
  // 70 gives 0, and nothing is copied.
  const int copy_h = std::max(0, std::min(inner_h, sourceSize.y - part.sourceY));
  const int toX = part.x + part.border, toY = part.y + part.border;
  for (int r = 0; r < copy_h; ++r) {
    if (atlasRows && sourceRows && part.sourceX >= 0 && part.sourceY >= 0) {
      std::memcpy(atlasRows + size_t(toY + r) * size_t(atlasPitch) + size_t(toX) * 4,
                  sourceRows + size_t(part.sourceY + r) * size_t(sourcePitch) + size_t(part.sourceX) * 4,
                  size_t(copy_w) * 4);
    } else {
      for (int c = 0; c < copy_w; ++c) {
        atlas.SetPixel(toX + c, toY + r, source->GetPixel(part.sourceX + c, part.sourceY + r));
      }
    }
  }
  source->Lock(TEXTURE_UNLOCKED, 0);
}

void ShowAtlasFailure() {
  platform::ShowMessageBox("No suitable atlas size could be found. Try again with fewer texture parts.",
                           "Atlas assembling error", platform::MESSAGEBOX_OK | platform::MESSAGEBOX_ICONEXCLAMATION);
}


// The node's light map through its script method, or null.
Texture* AskLightMap(Node* node) {
  ScriptFunction* function = node->FindMethod("GetLightMap");
  if (!function) return nullptr;
  Word block[ScriptFunction::MaxArguments + 1] = {};
  function->Call(node, block);
  // The script leaves the answer's object id in the first word of the argument block; an entity
  // that is not a Texture gives null through the dynamic_cast.
  Entity* answer = FindEntityById(ObjectId(block[0]));
  return dynamic_cast<Texture*>(answer);
}

bool WriteAtlasDescription(const std::string& path, const std::vector<AtlasPart>& parts) {
  FileSystem* files = FileSystem::Get();
  std::unique_ptr<WriterStream> writer(files ? files->OpenWrite(path.c_str(), WRITE_CREATE_FOLDERS) : nullptr);
  if (!writer) {
    LogPrintf("Error: the atlas description '%s' cannot be written", path.c_str());
    return false;
  }
  for (const AtlasPart& part : parts) {
    writer->Printf("%d\t%d\t%d\t%d\t%d\t\"%s\"\n", part.x, part.y, part.width, part.height, part.border,
                   part.texture->GetPath());
  }
  if (!writer->Close()) {
    LogPrintf("Error: the atlas description '%s' could not be written completely", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

void SortAtlasParts(AtlasPart* parts, int count) {
  if (!parts || count < 2) return;
  for (int i = 1; i < count; ++i) {
    AtlasPart moving = parts[i];
    int j = i;
    for (; j > 0 && ComesBefore(moving, parts[j - 1]); --j) parts[j] = parts[j - 1];
    parts[j] = moving;
  }
}

void MarkAtlasPartPlaced(AtlasPart* parts, int count, int i) {
  if (!parts || i < 0 || i >= count) return;
  // Example: with A B C D all unplaced, marking B gives A C D B, and marking C next gives A D C B,
  // so the unplaced prefix stays sorted.
  AtlasPart taken = parts[i];
  int j = i;
  for (; j + 1 < count && !parts[j + 1].placed; ++j) parts[j] = parts[j + 1];
  taken.placed = true;
  parts[j] = taken;
}

int2 PackAtlasShelves(AtlasPart* parts, int count, int pageWidth) {
  if (!parts || count <= 0) return int2(0, 0);
  for (int i = 0; i < count; ++i) {
    if (parts[i].width > pageWidth) return int2(0, 0);
  }
  for (int i = 0; i < count; ++i) parts[i].placed = false;
  SortAtlasParts(parts, count);
  int usedWidth = 0, usedHeight = 0;
  // Placed records collect at the back, so parts[0] stays unplaced as long as any record is; each
  // pass opens one shelf at the current height.
  while (!parts[0].placed) {
    const int rowY = usedHeight;
    int next = FindFittingPart(parts, count, pageWidth);
    // A part too tall for any shelf can never be placed.
    if (next < 0) return int2(0, 0);
    int x = 0;
    while (next >= 0) {
      AtlasPart& part = parts[next];
      part.x = x;
      part.y = rowY;
      // Example: page width 10 and parts (height, width) (4,6), (3,5), (2,3). The first shelf
      // takes (4,6) at x 0 and (2,3) at x 6, leaving 1 free. The second shelf, at y 4, takes
      // (3,5), and the result is (9, 7).
      x += part.width;
      usedWidth = std::max(usedWidth, x);
      usedHeight = std::max(usedHeight, rowY + part.height);
      MarkAtlasPartPlaced(parts, count, next);
      next = FindFittingPart(parts, count, pageWidth - x);
    }
  }
  return int2(usedWidth, usedHeight);
}

Texture* AssembleTextureAtlas(AtlasPart* parts, int count) {
  if (!parts || count <= 0) return nullptr;
  WaitCursor wait;
  int64 area = 0;
  for (int i = 0; i < count; ++i) {
    parts[i].width += 2 * parts[i].border;
    parts[i].height += 2 * parts[i].border;
    area += int64(parts[i].width) * int64(parts[i].height);
  }
  const int64 side = int64(std::sqrt(double(area)));
  // Example: a padded area of 3000 gives side 54 and p 64, so the widths 64, 32, 16, 128 and 256
  // are tried; for small p, p / 2 and p / 4 come out 0 and are skipped.
  int64 p = 1;
  while (p < side) p *= 2;
  const int64 candidates[] = {p, p / 2, p / 4, 2 * p, 4 * p};
  int64 bestArea = kAtlasAreaLimit;
  int bestWidth = 0;
  for (int64 candidate : candidates) {
    if (candidate <= 0 || candidate > (int64(1) << 30)) continue;
    const int2 used = PackAtlasShelves(parts, count, int(candidate));
    const int64 usedArea = int64(used.x) * int64(used.y);
    // Only a strictly smaller area wins, so on a tie the earlier candidate stays; a result must
    // also be under kAtlasAreaLimit and within kAtlasMaxSide on both sides.
    if (usedArea != 0 && usedArea < bestArea && used.x <= kAtlasMaxSide && used.y <= kAtlasMaxSide) {
      bestArea = usedArea;
      bestWidth = int(candidate);
    }
  }
  auto unpad = [&] {
    for (int i = 0; i < count; ++i) {
      parts[i].width -= 2 * parts[i].border;
      parts[i].height -= 2 * parts[i].border;
    }
  };
  if (bestWidth == 0) {
    // The caller's sizes stay as they came in.
    unpad();
    ShowAtlasFailure();
    return nullptr;
  }
  // The search left the parts at the last candidate's positions, so the winning width is packed
  // again before copying.
  const int2 used = PackAtlasShelves(parts, count, bestWidth);
  Texture* atlas = Texture::TextureBlank(used.x, used.y, kTextureFormatLoaded, kTextureCreateMode, 0);
  DeviceTexture* target = atlas ? atlas->GetDeviceTexture() : nullptr;
  if (!target || !target->Lock(TEXTURE_LOCK_WRITE, 0)) {
    LogPrintf("Error: an atlas of %d x %d texels cannot be made", used.x, used.y);
    if (atlas) atlas->Release();
    unpad();
    return nullptr;
  }
  // CopyPart needs the padded positions and sizes, so the positions move inward only after each
  // copy, and unpad runs after the loop.
  for (int i = 0; i < count; ++i) {
    CopyPart(*target, parts[i]);
    parts[i].x += parts[i].border;
    parts[i].y += parts[i].border;
  }
  unpad();
  target->Lock(TEXTURE_UNLOCKED, 0);
  return atlas;
}

bool AssembleLightMapAtlasesCommand(const char* atlasPath, const char* kind) {
  if (!GlobalSelection || !atlasPath || !*atlasPath) return false;
  // With one node selected the user is asked first; a no ends the command with nothing changed,
  // and a yes calls SelectLightMapNodes(true) before the selection is read.
  if (GlobalSelection->Count() == 1) {
    const std::string question =
        std::string("You have selected one node. Assemble all ") + (kind ? kind : "") + "s in subtree?";
    const unsigned type = platform::MESSAGEBOX_YESNO | platform::MESSAGEBOX_ICONQUESTION;
    if (platform::ShowMessageBox(question, "Assemble subtree?", type) != platform::ANSWER_YES) return false;
    SelectLightMapNodes(true);
  }
  std::vector<AtlasPart> parts;
  std::set<Texture*> met;
  for (int i = 0; i < GlobalSelection->Count(); ++i) {
    Node* node = GlobalSelection->Get(i);
    Texture* texture = node ? AskLightMap(node) : nullptr;
    // The set drops a texture already met, so nodes sharing one light map add a single part.
    if (!texture || !met.insert(texture).second) continue;
    AtlasPart part;
    part.texture = texture;
    part.sourceX = texture->GetOffset().x;
    part.sourceY = texture->GetOffset().y;
    part.width = texture->GetSize().x;
    part.height = texture->GetSize().y;
    parts.push_back(part);
  }
  if (parts.empty()) return false;
  Texture* atlas = AssembleTextureAtlas(parts.data(), int(parts.size()));
  if (!atlas) return false;
  // Parts pointing at an image that is not there would break every later
  // load of them: a failed save registers nothing.
  if (!atlas->SaveAs(atlasPath)) {
    LogPrintf("Error: the atlas '%s' could not be saved; no parts were registered", atlasPath);
    atlas->Release();
    return false;
  }
  atlas->Rename(atlasPath, "", false);
  WriteAtlasDescription(ChangeExtension(atlasPath, "txt"), parts);
  // Registration uses the inner rectangles left by AssembleTextureAtlas, with the border passed
  // separately.
  for (const AtlasPart& part : parts) {
    AddTextureAtlasPart(part.texture->GetPath(), atlasPath, part.x, part.y, part.width, part.height, part.border);
  }
  if (!SaveTextureAtlasList()) LogPrintf("Error: the atlas list could not be written");
  atlas->Release();
  return true;
}

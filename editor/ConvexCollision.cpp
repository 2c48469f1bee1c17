#include "editor/ConvexCollision.h"

#include <string>
#include <vector>

#include "collision/shapes/CollisionMesh.h"
#include "core/Format.h"
#include "core/Log.h"
#include "core/PathHelpers.h"
#include "editor/ConvexHull.h"
#include "editor/ConvexPieces.h"
#include "render/Mesh.h"

namespace {

// The option that closes both sides of every cut.
constexpr int kCapCuts = 1;

void CopyFromTemplate(CollisionMesh& child, CollisionMesh& pattern) {
  // The flags scripts may set: not the derived bits, not the selection.
  child.SetFlags(pattern.GetFlags(), NODE_SCRIPT_FLAGS_MASK);
  child.SetColor(pattern.GetColor());
  child.SetOpacity(pattern.GetOpacity());
  child.SetRenderFlags(pattern.GetRenderFlags());
  child.SetCollFlags(pattern.GetCollFlags());
  child.SetDensity(pattern.GetDensity());
  child.SetWitnessId(pattern.GetWitnessId());
}

}  // namespace

int BuildConvexCollision(const ConvexCollisionSource& source, bool pieces) {
  if (!source.node || !source.displayMesh) return 0;
  Mesh* display = source.displayMesh;
  // A failed or cancelled save leaves nothing to name the files after (or an
  // old file under the name): stop, the mock-up stays modified.
  if (source.modified) display = source.save ? source.save() : nullptr;
  if (!display) {
    LogPrintf("convex collision: the mesh was not saved; nothing made");
    return 0;
  }
  if (!source.editMesh) return 0;

  Mesh* made[kConvexPieceCapacity] = {};
  int count = 0;
  if (pieces) {
    count = SplitIntoConvexPieces(*source.editMesh, made, kConvexPieceCapacity, kCapCuts);
    LogPrintf("created %d convex pieces for collision", count);
  } else {
    made[0] = BuildConvexHull(*source.editMesh);
    if (!made[0]) return 0;
    count = 1;
    LogPrintf("convex hull created for collision");
  }

  // The children of an earlier run: the first count are reused, the rest are
  // collected and destroyed after the walk, which they would otherwise break.
  std::vector<CollisionMesh*> reused;
  std::vector<Node*> surplus;
  for (Node* child = source.node->GetFirstChild(); child; child = child->GetNextSibling()) {
    auto* volume = dynamic_cast<CollisionMesh*>(child);
    if (!volume) continue;
    if (int(reused.size()) == count) {
      surplus.push_back(child);
      continue;
    }
    volume->SetMesh("");
    reused.push_back(volume);
  }
  for (Node* child : surplus) child->Destroy();

  const char* path = display->GetPath();
  const std::string folder = GetFolder(path), title = GetFileTitle(path), extension = GetFileExtension(path);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(FormatString("%s%s_%d.%s", folder.c_str(), title.c_str(), i, extension.c_str()));
    made[i]->Rename(names.back().c_str(), "", true);
    made[i]->Load();
  }
  for (size_t i = 0; i < reused.size(); ++i) reused[i]->SetMesh(names[i].c_str());
  CollisionMesh* pattern = reused.empty() ? nullptr : reused.front();
  for (int i = int(reused.size()); i < count; ++i) {
    auto* child = new CollisionMesh;
    if (pattern) CopyFromTemplate(*child, *pattern);
    child->SetParent(source.node);
    child->SetMesh(names[size_t(i)].c_str());
  }
  for (int i = 0; i < count; ++i) made[i]->Release();
  return count;
}

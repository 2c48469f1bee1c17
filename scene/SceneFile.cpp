#include "scene/SceneFile.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/ClassType.h"
#include "core/FileSystem.h"
#include "core/IdRegistry.h"
#include "core/Log.h"
#include "core/MemoryReader.h"
#include "core/StringWriter.h"
#include "scene/Node.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneLoader.h"

namespace {

bool WriteTreeFile(const char* fileName, Node* node, const GlobalId& globalId, int idSystem, ClassType* customClass,
                   uint32 flags) {
  if (!node || !fileName) {
    LogPrintf("Saving '%s': no %s given", fileName ? fileName : "", node ? "file name" : "node");
    return false;
  }
  if (!CheckOutForSave(fileName, 2)) {
    LogPrintf("Saving '%s' was refused by the version-control check", fileName);
    return false;
  }
  FileSystem* fileSystem = FileSystem::Get();
  std::unique_ptr<WriterStream> file(fileSystem ? fileSystem->OpenWrite(fileName, 0) : nullptr);
  if (!file) {
    LogPrintf("Cannot open '%s' for writing", fileName);
    return false;
  }
  SceneFileWriter writer;
  writer.Open(file.get(), fileName, flags);
  WriteSceneHeader(writer, SceneVersion, globalId, idSystem, (flags & SCENE_INCLUDE_BRANCHES) != 0, customClass);
  WriteSubTree(writer, node, idSystem, flags);
  // Only a clean close replaces the old file.
  bool written = file->Close() && !file->HasFailed();
  if (!written) LogPrintf("Writing '%s' failed; the file was left as it was", fileName);
  return written;
}

}  // namespace

bool SaveSceneFile(const char* fileName, Node* node, int idSystem, uint32 flags) {
  const IdSystem* system = IdRegistry::GetIdSystem(idSystem);
  GlobalId globalId = system ? system->globalId : GlobalId();
  return WriteTreeFile(fileName, node, globalId, idSystem, nullptr, flags);
}

bool SaveBranchFile(const char* fileName, Node* node, const GlobalId& globalId, int idSystem,
                    ClassType* customClass, uint32 flags) {
  return WriteTreeFile(fileName, node, globalId, idSystem, customClass, flags);
}

Node* CloneSubTree(Node* node, bool keepOutsideReferences, bool nodeOnly, bool branchesAsContainers) {
  if (!node) return nullptr;
  uint32 flags = SCENE_WRITE_ROOT;
  if (keepOutsideReferences) flags |= SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS;
  if (branchesAsContainers) flags |= SCENE_BRANCHES_AS_CONTAINERS;

  // The text grows as needed: a large subtree is copied whole.
  int idSystem = IdSystemOf(node->GetId());
  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", flags);
  WriteSceneHeader(writer, SceneVersion, GlobalId(), idSystem, false, nullptr);
  if (nodeOnly)
    WriteNode(writer, node, idSystem, flags);
  else
    WriteSubTree(writer, node, idSystem, flags);

  MemoryReader reader(text.GetText().data(), int(text.GetText().size()));
  SceneLoader loader("", -1, flags, nullptr, nullptr, nullptr);
  return loader.Load(reader);
}

int EstimateSceneTextSize() {
  int64_t nodes = Node::ClassRecord ? Node::ClassRecord->GetNumInstances() : 0;
  // Past two million nodes the product no longer fits an int: the largest one.
  return int(std::min<int64_t>((nodes + 5004) * 1024, INT32_MAX));
}

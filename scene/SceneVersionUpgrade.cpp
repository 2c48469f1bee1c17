#include "scene/SceneVersionUpgrade.h"

#include <cstring>

#include "scene/Node.h"
#include "scene/SceneFileFlags.h"
#include "scene/ScenePhaseScope.h"

namespace {

struct ClassRename {
  const char* oldName;
  const char* newName;
  int belowVersion;  // files before this version use the old name
};

const ClassRename kClassRenames[] = {
    {"SoundSource", "SoundEmitter", SceneVersion},
    {"Joint2D", "JointPin2D", SceneVersion},
    {"Profiler", "OnlineProfiler", SceneVersion},
    {"Layer", "ContainerBox", 25},
};

}  // namespace

const char* RenameClassForVersion(const char* className, int fileVersion) {
  for (const ClassRename& rename : kClassRenames)
    if (fileVersion < rename.belowVersion && std::strcmp(className, rename.oldName) == 0) return rename.newName;
  return className;
}

void UpgradeNodeVersion(int fileVersion, Node* node) {
  ScenePhaseScope phase(SCENEPHASE_LOADING);
  for (int step = fileVersion; step < SceneVersion; ++step) node->UpdateVersion(step);
}

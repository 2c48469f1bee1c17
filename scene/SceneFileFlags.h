#pragma once
// The option word of the scene writer and loader, and the version of the scene
// text format. One word serves both sides; a bit may mean something to the
// writer, to the loader, or to both (see each bit).
#include "core/Types.h"

// The version every written file carries. Older files are upgraded while they
// load (class renames and Node::UpdateVersion steps); newer ones load with a
// warning; files below SceneOldestVersion are refused.
constexpr int SceneVersion = 41;
constexpr int SceneOldestVersion = 15;

enum SceneFileFlag : uint32 {
  // Loader: a reference whose ids are not in the load's remap table is taken
  // as written.
  SCENE_KEEP_UNMAPPED_IDS = 0x1,
  // Writer: a reference that climbs out to the root is still printed as id
  // path text instead of "0". Loader: absolute id paths (first number 0) are
  // accepted although the load's id system is not 0.
  SCENE_ABSOLUTE_PATHS = 0x2,
  // Loader: the remap table is not consulted.
  SCENE_NO_REMAP = 0x4,
  // Loader: every object takes the id it was written with.
  SCENE_FORCE_IDS = 0x10,
  // Writer: ids and references as signed decimal numbers of the whole 32-bit
  // id. Loader: ids and references are read as the first plain number.
  SCENE_PLAIN_IDS = 0x20,
  // Loader: an existing object with the written id and the same class is reused.
  SCENE_REUSE_OBJECTS = 0x40,
  // Loader: objects are matched to same-name children of their parent.
  SCENE_MERGE = 0x80,
  // Writer: the contents of Branch nodes are written, and the header says
  // "include_branches". Loader: default of the header's include_branches.
  SCENE_INCLUDE_BRANCHES = 0x100,
  // Writer: each node is written under its nearest savable class. Loader: an
  // unknown or non-creatable class is created as its nearest creatable base.
  SCENE_NEAREST_CLASS = 0x400,
  // Writer: the node handed to the tree writer is itself written.
  SCENE_WRITE_ROOT = 0x800,
  // Both: properties with property state flag 2 are written / applied.
  SCENE_FLAGGED_PROPERTIES = 0x2000,
  // Loader: loaded Branch nodes without custom properties become ContainerBox.
  SCENE_BRANCHES_AS_CONTAINERS = 0x4000,
};

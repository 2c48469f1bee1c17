#pragma once
// Fixture of the deployment tests: a game's resources in a temporary folder
// (the file system's base path) with a configuration, editor settings, an
// open scene in the game folder "game/", platform files, and a target folder
// "out/" beside them. The program file deployed is a small stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DeployDialog.h"
#include "common/DialogAnswerer.h"
#include "common/TempFolder.h"
#include "core/Settings.h"

// Closes the scene and forgets the deployment's settings, the global state
// and the file system of an editor run.
void EndEditorRun();

class DeployFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the game's files; opens "game/level.scene" as the current scene.
  void WriteGame();
  // Opens the scene as the current one (resource-relative path).
  void OpenScene(const std::string& path);
  // The settings of the run, initialised as the dialog's first opening does,
  // with the target folder "out/" below the temporary folder.
  DeploySettings& Settings();
  // Names below the folder (relative, '/'-separated, folders ending in '/'),
  // sorted; links are listed, not followed.
  std::vector<std::string> Tree(const std::string& folder) const;

  TempFolder temp;
  ::Settings config;
  ::Settings editorSettings;
  DialogAnswerer& dialogs = DialogAnswerer::Instance();
};

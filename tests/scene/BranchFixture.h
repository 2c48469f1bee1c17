#pragma once
// Fixture of the branch tests: the scene file fixture (a file system on a
// temporary folder, the scene and its test classes registered) plus Branch,
// a fake version-control plug-in that answers a state per file and records
// every call, and helpers to write branch files and make branch instances.
#include <map>
#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "scene/Branch.h"
#include "scene/BranchResource.h"
#include "scene/SceneFileFixture.h"
#include "scene/VersionControl.h"

namespace scenefile_test {

class FakeVersionControl : public VersionControl {
 public:
  int GetStatus(const char* path) override {
    auto it = states.find(path);
    return it != states.end() ? it->second : 0;
  }
  void RefreshStatus(const char* folder) override { calls.push_back(std::string("refresh ") + folder); }
  void Notify() override { calls.push_back("notify"); }
  bool OpenForEdit(const char* path) override {
    calls.push_back(std::string("open ") + path);
    return true;
  }
  void Revert(const char* path) override { calls.push_back(std::string("revert ") + path); }
  void Commit(const char* path) override { calls.push_back(std::string("commit ") + path); }
  bool IsEnabled() override { return true; }
  void SetEnabled(bool) override {}

  std::map<std::string, int> states;
  std::vector<std::string> calls;
};

class BranchFixture : public SceneFileFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A branch file of count Things named "t1".."t<count>" (ids 1..count), all
  // at the top; each Thing after the first targets the first.
  void WriteBranchFile(const std::string& name, int count, const std::string& header = "");
  // A Branch named name under parent (the scene root when null) showing the
  // file, loaded, closed or open.
  Branch* MakeBranch(const char* name, const char* file, bool closed, Node* parent = nullptr);

  Thing* root = nullptr;
  FakeVersionControl plugIn;
};

}  // namespace scenefile_test

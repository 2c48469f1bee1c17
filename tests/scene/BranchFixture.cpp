#include "scene/BranchFixture.h"

#include "scene/SceneGlobals.h"

namespace scenefile_test {

void BranchFixture::SetUp() {
  SceneFileFixture::SetUp();
  RegisterBranchClass();
  DialogAnswerer::Instance().Reset();
  root = Make<Thing>("scene", nullptr);
  SceneRoot = root;
}

void BranchFixture::TearDown() {
  EXPECT_EQ(DialogAnswerer::Instance().Pending(), 0u) << "a box the test expected was not shown";
  DialogAnswerer::Instance().Reset();
  SetVersionControl(nullptr);
  SceneFileFixture::TearDown();
}

void BranchFixture::WriteBranchFile(const std::string& name, int count, const std::string& header) {
  std::string text = "version = 41\n" + header + "idsystem = 0\n";
  for (int i = 1; i <= count; ++i) {
    text += "obj" + std::to_string(i) + " {\n\tclass = \"Thing\"\n\tname = \"t" + std::to_string(i) + "\"\n";
    text += "\tcount = " + std::to_string(i) + "\n";
    if (i > 1) text += "\ttarget = 1\n";
    text += "}\n";
  }
  temp.Write(name, text);
}

Branch* BranchFixture::MakeBranch(const char* name, const char* file, bool closed, Node* parent) {
  auto* branch = Make<Branch>(name, parent ? parent : root);
  branch->SetBranchFile(file);
  branch->SetBranchFlags(closed ? BRANCH_LOADED | BRANCH_CLOSED : uint32(BRANCH_LOADED));
  return branch;
}

}  // namespace scenefile_test

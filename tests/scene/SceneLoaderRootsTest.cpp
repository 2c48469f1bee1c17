// Files whose lines leave nodes without a place in the tree: a block numbered
// 0, several blocks without parent, a "parent" naming no block, a parent loop,
// a "prev" naming a node without parent. A whole scene (a load without
// parent) keeps its one root; every other node is left out, destroyed rather
// than leaked, with one log line naming its block and why. Under a load
// parent the same files put every such node below it, without a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileFixture.h"

namespace {

using namespace scenefile_test;

class SceneLoaderRootsTest : public SceneFileFixture {};

// One block: its id text, name, and the values of its "parent" and "prev"
// lines (empty: no line).
struct Block {
  const char* id;
  const char* name;
  const char* parent;
  const char* prev;
};

std::string FileText(const std::vector<Block>& blocks) {
  std::string text = "version = 41\nidsystem = 0\n";
  for (const Block& block : blocks) {
    text += std::string("obj") + block.id + " {\n\tclass = \"Thing\"\n\tname = \"" + block.name + "\"\n";
    if (*block.parent) text += std::string("\tparent = ") + block.parent + "\n";
    if (*block.prev) text += std::string("\tprev = ") + block.prev + "\n";
    text += "}\n";
  }
  return text;
}

// "r(a,b(g))": the node and its subtree in child order.
std::string DescribeRoots(const Node* node) {
  std::string text = node->GetName();
  if (!node->GetFirstChild()) return text;
  text += '(';
  for (const Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child != node->GetFirstChild()) text += ',';
    text += DescribeRoots(child);
  }
  return text + ')';
}

// The loader's lines about blocks, in order.
std::vector<std::string> BlockLines(const LogRecorder& log) {
  std::vector<std::string> lines;
  for (const LogRecorder::Line& line : log.Lines())
    if (line.text.rfind("SceneLoader: block", 0) == 0) lines.push_back(line.text);
  return lines;
}

struct RootsCase {
  const char* what;
  std::vector<Block> blocks;
  const char* scene;                // a load without parent: its result, described
  std::vector<std::string> logged;  // the loader's lines about blocks
  const char* underParent;          // the same file below a node "holder"
};

TEST_F(SceneLoaderRootsTest, AWholeSceneKeepsOneRootAndLeavesOutTheRestByName) {
  const char* kRootIsR = "it has no parent, and the scene's root is block obj1 (\"r\")";
  const RootsCase cases[] = {
      {"one root", {{"1", "r", "", ""}, {"2", "a", "1", ""}}, "r(a)", {}, "holder(r(a))"},
      {"a root numbered 0, every other block naming parent 0",
       {{"0", "r", "0", "0"}, {"1", "a", "0", "0"}, {"2", "b", "0", "1"}},
       "r",
       {"SceneLoader: block obj0 in memory.scene: 0 is the null reference, so no \"parent\" or \"prev\" line can "
        "name this object; it loads under a new number",
        "SceneLoader: block obj1 (\"a\") in memory.scene is left out: it has no parent, and the scene's root is "
        "block obj0 (\"r\")",
        "SceneLoader: block obj2 (\"b\") in memory.scene is left out: its \"prev\" names an object without parent"},
       "holder(a,b,r)"},
      {"a second root with a child, a third without parent line",
       {{"1", "r", "", ""}, {"2", "a", "1", ""}, {"3", "s", "0", ""}, {"4", "u", "3", ""}, {"5", "t", "", ""}},
       "r(a)",
       {std::string("SceneLoader: block obj3 (\"s\") in memory.scene is left out with its subtree: ") + kRootIsR,
        std::string("SceneLoader: block obj5 (\"t\") in memory.scene is left out: ") + kRootIsR},
       "holder(t,s(u),r(a))"},
      {"a parent naming no block",
       {{"1", "r", "", ""}, {"2", "a", "1", ""}, {"3", "b", "7", ""}},
       "r(a)",
       {"SceneLoader: block obj3 (\"b\") in memory.scene is left out: its parent 7 names no object of the file"},
       "holder(b,r(a))"},
      {"the root's own parent naming no block (a subtree's file)",
       {{"5", "r", "4", ""}, {"6", "a", "5", ""}},
       "r(a)",
       {},
       "holder(r(a))"},
      {"a parent loop",
       {{"1", "r", "", ""}, {"2", "a", "3", ""}, {"3", "b", "2", ""}},
       "r",
       {"SceneLoader: block obj3 (\"b\") in memory.scene is left out with its subtree: its parent lies inside its "
        "own subtree"},
       "holder(b(a),r)"},
      {"a prev naming a second root",
       {{"1", "r", "", ""}, {"2", "s", "", ""}, {"3", "a", "1", "2"}},
       "r",
       {std::string("SceneLoader: block obj2 (\"s\") in memory.scene is left out: ") + kRootIsR,
        "SceneLoader: block obj3 (\"a\") in memory.scene is left out: its \"prev\" names an object without parent"},
       "holder(s,a,r)"},
      {"the first block's prev moving it below the root, which comes later",
       {{"3", "s", "", "2"}, {"1", "r", "", ""}, {"2", "a", "1", ""}},
       "r(a,s)",
       {},
       "holder(r(a,s))"},
  };
  for (const RootsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = FileText(c.blocks);
    {
      LogRecorder log;
      Node* loaded = LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr);
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->GetParent(), nullptr);
      EXPECT_EQ(DescribeRoots(loaded), c.scene);
      EXPECT_EQ(BlockLines(log), c.logged);
      // Nothing but the result's tree is left alive.
      loaded->Destroy();
      EXPECT_EQ(Node::ClassRecord->GetNumInstances(), 0);
    }
    {
      LogRecorder log;
      Thing* holder = Make<Thing>("holder", nullptr);
      std::vector<Node*> created;
      ASSERT_NE(LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created), nullptr);
      EXPECT_EQ(DescribeRoots(holder), c.underParent);
      for (const std::string& line : BlockLines(log)) EXPECT_EQ(line.find("left out"), std::string::npos) << line;
      holder->Destroy();
      EXPECT_EQ(Node::ClassRecord->GetNumInstances(), 0);
    }
  }
}

TEST_F(SceneLoaderRootsTest, TheCreatedListKeepsOnlyTheNodesThatStay) {
  LogRecorder log;
  std::vector<Node*> created;
  const std::string text = FileText({{"1", "r", "", ""}, {"2", "s", "0", ""}, {"3", "t", "", ""}});
  Node* loaded = LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr, &created);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(created, std::vector<Node*>{loaded});
  EXPECT_EQ(Node::ClassRecord->GetNumInstances(), 1);
}

}  // namespace

// Files whose blocks come in an order the writer never produces (hand-edited
// files, files from other tools): the tree must come out as the "parent" and
// "prev" lines say, the load must return the file's own root, and saving that
// root must keep every node.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scene/SceneFileFlags.h"
#include "scene/SceneFileFixture.h"

namespace {

using namespace scenefile_test;

class SceneLoaderBlockOrderTest : public SceneFileFixture {};

// "name:parent:prev" per block, in file order; empty fields write no line.
// Each name has a fixed id.
std::string BlocksText(const std::vector<std::string>& blocks) {
  static const std::map<std::string, int> kIds = {{"r", 1},  {"a", 2},  {"b", 3},  {"c", 4},  {"d", 5},
                                                  {"g", 6},  {"p1", 7}, {"p2", 8}, {"x", 9},  {"y", 10}};
  std::string text = "version = 41\nidsystem = 0\n";
  for (const std::string& block : blocks) {
    std::stringstream fields(block);
    std::string name, parent, prev;
    std::getline(fields, name, ':');
    std::getline(fields, parent, ':');
    std::getline(fields, prev, ':');
    text += "obj" + std::to_string(kIds.at(name)) + " {\n\tclass = \"Thing\"\n\tname = \"" + name + "\"\n";
    if (!parent.empty()) text += "\tparent = " + std::to_string(kIds.at(parent)) + "\n";
    if (!prev.empty()) text += "\tprev = " + std::to_string(kIds.at(prev)) + "\n";
    text += "}\n";
  }
  return text;
}

// "r(a,b(g))": the node and its subtree in child order.
std::string Describe(const Node* node) {
  std::string text = node->GetName();
  if (!node->GetFirstChild()) return text;
  text += '(';
  for (const Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (child != node->GetFirstChild()) text += ',';
    text += Describe(child);
  }
  return text + ')';
}

struct OrderCase {
  const char* what;
  std::vector<std::string> blocks;
  const char* tree;  // what the load returns, described
};

TEST_F(SceneLoaderBlockOrderTest, TreeRootAndSaveFollowTheLinesWhateverTheBlockOrder) {
  const OrderCase cases[] = {
      {"the writer's order", {"r", "a:r", "b:r:a"}, "r(a,b)"},
      {"children before their parent", {"a:r", "b:r:a", "r"}, "r(a,b)"},
      {"a grandchild before its parent", {"g:a", "r", "a:r"}, "r(a(g))"},
      {"a grandchild first, its parent last", {"g:a", "r", "b:r", "a:r:b"}, "r(b,a(g))"},
      {"prev naming a later sibling", {"r", "b:r:a", "a:r"}, "r(a,b)"},
      {"prev naming a later sibling, root last", {"b:r:a", "a:r", "r"}, "r(a,b)"},
      {"prev naming a node of another parent, placed later",
       {"r", "p1:r", "p2:r:p1", "x:p1:y", "y:p2"},
       "r(p1,p2(y,x))"},
      {"prev naming a node of another parent, placed before",
       {"r", "p1:r", "p2:r:p1", "y:p2", "x:p1:y"},
       "r(p1,p2(y,x))"},
      {"a chain of forward prev lines", {"d:r:c", "c:r:b", "b:r:a", "a:r", "r"}, "r(a,b,c,d)"},
      {"a chain of forward prev lines, shuffled", {"b:r:a", "d:r:c", "r", "c:r:b", "a:r"}, "r(a,b,c,d)"},
      {"forward and backward prev lines mixed", {"r", "c:r:b", "a:r", "d:r:c", "b:r:a"}, "r(a,b,c,d)"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = BlocksText(c.blocks);
    Node* loaded = LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Describe(loaded), c.tree);

    // Saving what the load returned keeps every node of the file, in place.
    std::string saved = SceneText(loaded, SCENE_WRITE_ROOT);
    int blocks = 0;
    for (size_t at = saved.find("\nobj"); at != std::string::npos; at = saved.find("\nobj", at + 1)) ++blocks;
    EXPECT_EQ(blocks, int(c.blocks.size()));
    loaded->Destroy();
    Node* again = LoadText(saved, 0, SCENE_KEEP_UNMAPPED_IDS, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Describe(again), c.tree);
    again->Destroy();
    EXPECT_EQ(Node::ClassRecord->GetNumInstances(), 0);
  }
}

TEST_F(SceneLoaderBlockOrderTest, UnderALoadParentTheCreatedListHoldsTheFilesOwnTopNodes) {
  Thing* holder = Make<Thing>("holder", nullptr);
  std::vector<Node*> created;
  Node* first = LoadText(BlocksText({"b:r:a", "a:r", "r"}), 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Describe(holder), "holder(r(a,b))");
  EXPECT_EQ(first->GetName(), std::string("r"));
  EXPECT_EQ(created, std::vector<Node*>{first});
}

}  // namespace

/*
 * These tests cover the four properties that Node registers for scripts and the scene reader:
 * "name", "parent", "prev" and "flags". The fixture builds a small tree in which every node has an
 * id. Write and Read reach a property only through its name and a Word buffer, so each check goes
 * through the same path that property access uses. Parent and prev writes take node ids, with 0
 * for none. Flags writes are masked, and every changed word reaches the property's change
 * callbacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "scene/Node.h"

namespace {

class NodePropertiesTest : public SceneTest {
 protected:
  // holder > top > (child > grandchild, sibling), other: every node with an id.
  void SetUp() override {
    SceneTest::SetUp();
    holder = Make("holder");
    holder->MoveToIdSystem(0);
    top = Make("top", holder);
    child = Make("child", top);
    grandchild = Make("grandchild", child);
    sibling = Make("sibling", top);
    other = Make("other");
    other->MoveToIdSystem(0);
  }
  static void Write(Node* node, const char* property, Word value) {
    node->FindProperty(property)->WriteValue(node, &value);
  }
  static Word Read(Node* node, const char* property) {
    // The marker stays if the read writes nothing, so it cannot pass for 0, the id of no node.
    Word value = 0xBAD;
    node->FindProperty(property)->ReadValue(node, &value);
    return value;
  }
  Probe *holder, *top, *child, *grandchild, *sibling, *other;
};

TEST_F(NodePropertiesTest, RegisteredInOrderWithoutStoredDefaults) {
  ClassType* type = Node::ClassRecord;
  const char* names[] = {"name", "parent", "prev", "flags"};
  ASSERT_EQ(type->GetNumProperties(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(type->GetProperty(i)->GetName(), names[i]);
  // The value type of a Node reference is 0x10000 plus Node's class index.
  int nodeReference = 0x10000 + type->GetClassIndex();
  for (const char* name : {"parent", "prev"}) {
    Property* property = type->FindProperty(name);
    EXPECT_EQ(property->GetValueType(), nodeReference) << name;
    EXPECT_EQ(property->GetStateFlags(), uint32(PROPERTY_INITIAL)) << name;
  }
  Property* flags = type->FindProperty("flags");
  EXPECT_EQ(flags->GetType(), PT_BITFIELD);
  EXPECT_STREQ(flags->GetHint(), "enabled,enabled_all,locked,locked_all,expanded");
  EXPECT_EQ(top->GetPropertyEditMode(flags), 5);
  EXPECT_EQ(top->GetPropertyEditMode(type->FindProperty("parent")), -1);
}

TEST_F(NodePropertiesTest, ParentIgnoresItselfAndItsDescendants) {
  struct Case {
    const char* what;
    Node* target;
    Node* expectedParent;
  };
  const Case cases[] = {
      {"itself", top, holder},
      {"its child", child, holder},
      {"its grandchild", grandchild, holder},
      {"the current parent", holder, holder},
      {"its child's sibling", sibling, holder},
      {"another root", other, other},
      {"no node", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The "another root" case moves top under other, so each case first puts top back under
    // holder.
    if (top->GetParent() != holder) top->AttachAsLastChild(holder);
    // Id 0 stands for no node, so top is detached and Read then gives 0.
    Write(top, "parent", c.target ? c.target->GetId() : 0);
    EXPECT_EQ(top->GetParent(), c.expectedParent);
    EXPECT_EQ(Read(top, "parent"), c.expectedParent ? c.expectedParent->GetId() : 0u);
    EXPECT_EQ(child->GetParent(), top);
  }
  // The text form, as the scene reader uses it, goes the same way.
  top->AttachAsLastChild(holder);
  // The text is the decimal id. The grandchild is ignored here, just as the binary write ignores
  // it.
  top->FindProperty("parent")->SetFromText(top, std::to_string(grandchild->GetId()).c_str());
  EXPECT_EQ(top->GetParent(), holder);
  top->FindProperty("parent")->SetFromText(top, std::to_string(other->GetId()).c_str());
  EXPECT_EQ(top->GetParent(), other);
}

TEST_F(NodePropertiesTest, PrevReordersMovesOrIgnores) {
  // below sits under grandchild, inside child's own subtree, so naming it as prev must change
  // nothing.
  Probe* below = Make("below", grandchild);
  struct Case {
    const char* what;
    Node* prev;
    Node* expectedParent;
    Node* expectedPrev;
  };
  // The cases run in order on one tree, and each starts where the last left child. "a node
  // elsewhere" takes holder's first child, top, so child moves under holder right after top. "a
  // root" has no parent, so child ends detached.
  const Case cases[] = {
      {"a node below it", below, top, nullptr},
      {"itself", child, top, nullptr},
      {"its sibling", sibling, top, sibling},
      {"none: first again", nullptr, top, nullptr},
      {"a node elsewhere", holder->GetFirstChild(), holder, top},
      {"a root", other, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(child, "prev", c.prev ? c.prev->GetId() : 0);
    EXPECT_EQ(child->GetParent(), c.expectedParent);
    EXPECT_EQ(child->GetPrevSibling(), c.expectedPrev);
    EXPECT_EQ(Read(child, "prev"), c.expectedPrev ? c.expectedPrev->GetId() : 0u);
  }
  EXPECT_EQ(grandchild->GetParent(), child);
  EXPECT_EQ(below->GetParent(), grandchild);
}

// A function-local static lets the capture-free callback lambda record into a vector.
std::vector<std::pair<Word, Word>>& FlagChanges() {
  static std::vector<std::pair<Word, Word>> changes;
  return changes;
}

TEST_F(NodePropertiesTest, FlagsPropertyMasksAndNotifiesEveryChange) {
  Property* flags = Node::ClassRecord->FindProperty("flags");
  FlagChanges().clear();
  flags->AddChangeCallback(nullptr,
                           [](Entity*, const void* oldValue, const void* newValue) {
                             FlagChanges().push_back({*static_cast<const Word*>(oldValue),
                                                      *static_cast<const Word*>(newValue)});
                           },
                           0);
  // The whole subtree changes; each node is told after its descendants.
  holder->SetFlag(NODE_LOCKED, true);
  // Locking holder adds INDIRECT_LOCK (8) to each of the four nodes below it, 3 to 11, deepest
  // first. Holder itself then gets LOCKED (4), 3 to 7.
  EXPECT_EQ(FlagChanges(), (std::vector<std::pair<Word, Word>>{{3, 11}, {3, 11}, {3, 11}, {3, 11}, {3, 7}}));

  // Scripts neither see nor write the derived bits and the selection.
  EXPECT_EQ(Read(top, "flags"), Word(NODE_ENABLED));
  FlagChanges().clear();
  Write(top, "flags", NODE_EXPANDED | NODE_PARENTS_ENABLED | NODE_SELECTED);  // switches top off
  // ENABLED is missing, so top is switched off. PARENTS_ENABLED and INDIRECT_LOCK survive because
  // they are derived bits, and SELECTED is masked out.
  EXPECT_EQ(top->GetFlags(), uint32(NODE_EXPANDED | NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK));
  EXPECT_EQ(FlagChanges().size(), 4u);  // grandchild, child, sibling lose parents-enabled; then top
  // The script-visible word is already NODE_EXPANDED, so no callback runs.
  Write(top, "flags", NODE_EXPANDED);  // the same word: nobody is told
  EXPECT_EQ(FlagChanges().size(), 4u);
}

}  // namespace

// The node popup-menu entries of Branch: what they offer for nodes inside and
// outside a branch, and their actions on every instance of the file.
#include <gtest/gtest.h>

#include <string>

#include "core/Property.h"
#include "scene/BranchBindingsFixture.h"
#include "scene/PopupMenuRegistry.h"

namespace scenefile_test {
namespace {

class BranchPopupMenuTest : public BranchBindingsFixture {
 protected:
  static const PopupMenuItem* SubItem(const PopupMenuItem& item, const std::string& text) {
    for (const PopupMenuItem& sub : item.subItems)
      if (sub.text == text) return &sub;
    return nullptr;
  }
  // Chooses the sub-item of entry index named text for node.
  static void Choose(int index, Node* node, const std::string& text) {
    std::vector<PopupMenuItem> menu = BuildPopupMenu(node);
    ASSERT_LT(size_t(index), menu.size());
    const PopupMenuItem* sub = SubItem(menu[size_t(index)], text);
    ASSERT_NE(sub, nullptr) << text;
    EXPECT_TRUE(RunPopupMenuEntry(index, node, *sub));
  }
};

TEST_F(BranchPopupMenuTest, ItemsForANodeInsideABranchShowItsOverridesAndRelays) {
  ASSERT_EQ(GetPopupMenuEntries().size(), 2u);
  Branch* a = MakeBranch("a", "kit.branch", false);
  Node* s7 = Inner(a, "s7");
  ASSERT_TRUE(a->ToggleOverride(s7, PropertyOf(s7, "witness"), true));
  a->AddRelay(s7, 6);

  std::vector<PopupMenuItem> menu = BuildPopupMenu(s7);
  ASSERT_EQ(menu.size(), 2u);
  const PopupMenuItem& override = menu[0];
  EXPECT_EQ(override.text, "Override property");
  EXPECT_FALSE(override.disabled);
  std::vector<std::string> offered;
  for (const PopupMenuItem& sub : override.subItems) {
    offered.push_back(sub.text);
    EXPECT_EQ(sub.checked, sub.text == "witness") << sub.text;
  }
  EXPECT_EQ(SubItem(override, "parent"), nullptr);
  EXPECT_EQ(SubItem(override, "prev"), nullptr);
  EXPECT_NE(SubItem(override, "name"), nullptr);
  EXPECT_EQ(offered.size(), size_t(s7->GetNumProperties() - 2));

  const PopupMenuItem& proxy = menu[1];
  EXPECT_EQ(proxy.text, "Create signal proxy");
  EXPECT_FALSE(proxy.disabled);
  ASSERT_EQ(proxy.subItems.size(), 8u);
  for (int pin = 0; pin < 8; ++pin) {
    EXPECT_EQ(proxy.subItems[size_t(pin)].text, "input" + std::to_string(pin));
    EXPECT_EQ(proxy.subItems[size_t(pin)].checked, pin == 6) << pin;
  }
}

TEST_F(BranchPopupMenuTest, EntriesAreDisabledOutsideABranchAndWithoutInputs) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  struct Case {
    Node* node;
    bool overrideDisabled;
    bool proxyDisabled;
  };
  const Case cases[] = {
      {Make<Socket>("outside", root), true, true},
      {a, true, true},                  // the branch node itself
      {Inner(a, "t3"), false, true},    // inside, but no inputs
      {Inner(a, "s7"), false, false},
  };
  for (const Case& c : cases) {
    std::vector<PopupMenuItem> menu = BuildPopupMenu(c.node);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].disabled, c.overrideDisabled) << c.node->GetName();
    EXPECT_EQ(menu[1].disabled, c.proxyDisabled) << c.node->GetName();
    if (!menu[0].disabled) continue;
    EXPECT_TRUE(menu[0].subItems.empty());
    EXPECT_FALSE(RunPopupMenuEntry(0, c.node, menu[0]));
  }
}

TEST_F(BranchPopupMenuTest, ActionsToggleOverridesAndRelaysOnEveryInstance) {
  Branch* a = MakeBranch("a", "kit.branch", false);
  Branch* b = MakeBranch("b", "kit.branch", true);
  Node* p5 = Inner(a, "p5");
  Choose(0, p5, "pos");
  EXPECT_TRUE(a->IsOverridden(p5, PropertyOf(p5, "pos")));
  EXPECT_TRUE(b->IsOverridden(Inner(b, "p5"), PropertyOf(p5, "pos")));
  EXPECT_TRUE(SubItem(BuildPopupMenu(Inner(b, "p5"))[0], "pos")->checked);
  Choose(0, p5, "pos");
  EXPECT_FALSE(b->IsOverridden(Inner(b, "p5"), PropertyOf(p5, "pos")));

  Node* s7 = Inner(a, "s7");
  Choose(1, s7, "input3");
  EXPECT_TRUE(a->IsRelayed(s7, 3));
  EXPECT_TRUE(b->IsRelayed(Inner(b, "s7"), 3));
  SendTo(b, 0);
  ASSERT_EQ(Socket::Journal().size(), 1u);
  EXPECT_EQ(Socket::Journal()[0].pin, 3);
  Choose(1, Inner(b, "s7"), "input3");
  EXPECT_FALSE(a->IsRelayed(s7, 3));
  EXPECT_FALSE(b->IsRelayed(Inner(b, "s7"), 3));
  EXPECT_EQ(a->GetNumRelays(), 0);
}

}  // namespace
}  // namespace scenefile_test

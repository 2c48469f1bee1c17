// The node popup-menu registry: entries in registration order, each built
// with its own argument, choices refused when disabled or out of range, and
// the list emptied by the global reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "scene/PopupMenuRegistry.h"
#include "scene/SceneSubsystem.h"

namespace {

std::vector<std::string> g_runs;

void BuildNumbered(Node*, int argument, PopupMenuItem& item) {
  item.text = "entry " + std::to_string(argument);
  item.disabled = argument == 2;
}

void RecordRun(Node*, int argument, const PopupMenuItem& chosen) {
  g_runs.push_back(std::to_string(argument) + ":" + chosen.text);
}

class PopupMenuRegistryTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    RegisterSceneSubsystem();
    GlobalStateTest::SetUp();
    g_runs.clear();
  }
};

TEST_F(PopupMenuRegistryTest, EntriesAreBuiltAndRunInRegistrationOrder) {
  LogRecorder log;
  RegisterPopupMenuEntry(&BuildNumbered, &RecordRun, 7);
  RegisterPopupMenuEntry(nullptr, &RecordRun, 8);  // refused
  RegisterPopupMenuEntry(&BuildNumbered, nullptr, 9);
  RegisterPopupMenuEntry(&BuildNumbered, &RecordRun, 2);
  EXPECT_TRUE(log.Contains("without a builder"));
  std::vector<PopupMenuItem> menu = BuildPopupMenu(nullptr);
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].text, "entry 7");
  EXPECT_EQ(menu[1].text, "entry 9");
  EXPECT_EQ(menu[2].text, "entry 2");

  struct Case {
    int index;
    bool runs;
  };
  const Case cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {-1, false}};
  for (const Case& c : cases) {
    const PopupMenuItem& item = menu[size_t(c.index >= 0 && c.index < 3 ? c.index : 0)];
    EXPECT_EQ(RunPopupMenuEntry(c.index, nullptr, item), c.runs) << c.index;
  }
  EXPECT_EQ(g_runs, std::vector<std::string>{"7:entry 7"});

  ResetGlobalState();
  EXPECT_TRUE(GetPopupMenuEntries().empty());
}

}  // namespace

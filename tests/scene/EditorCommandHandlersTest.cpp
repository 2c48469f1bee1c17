// The editor command handler list: how the shell hands the menu commands it
// does not handle to the subsystems.
#include <gtest/gtest.h>

#include <vector>

#include "scene/EditorCommandHandlers.h"

namespace {

std::vector<int>& Calls() {
  static std::vector<int> calls;
  return calls;
}

// Handlers that record their call and take one command each.
bool TakesSeven(int commandId, int secondArgument) {
  Calls().push_back(1);
  return commandId == 7 && secondArgument == 0;
}
bool TakesSevenAndEight(int commandId, int) {
  Calls().push_back(2);
  return commandId == 7 || commandId == 8;
}

class EditorCommandHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearEditorCommandHandlers();
    Calls().clear();
  }
  void TearDown() override { ClearEditorCommandHandlers(); }
};

TEST_F(EditorCommandHandlersTest, DispatchAsksTheHandlersInOrderUntilOneTakesTheCommand) {
  EXPECT_FALSE(DispatchEditorCommand(7));  // an empty list takes nothing
  AddEditorCommandHandler(7, 0, "Seven", "Functions", &TakesSeven);
  AddEditorCommandHandler(8, 0, "Eight", "Functions", &TakesSevenAndEight);
  AddEditorCommandHandler(9, 0, "None", "Functions", nullptr);
  EXPECT_EQ(GetEditorCommandHandlerCount(), 2);
  EXPECT_TRUE(DispatchEditorCommand(7));
  EXPECT_EQ(Calls(), std::vector<int>{1});  // the second never heard it
  Calls().clear();
  EXPECT_TRUE(DispatchEditorCommand(8));
  EXPECT_EQ(Calls(), (std::vector<int>{1, 2}));
  Calls().clear();
  EXPECT_FALSE(DispatchEditorCommand(40001));
  EXPECT_EQ(Calls(), (std::vector<int>{1, 2}));
}

}  // namespace

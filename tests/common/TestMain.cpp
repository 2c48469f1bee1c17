// Shared main of every test binary: installs the dialog answerer and checks
// after each test that every answer it was given was used. Tests that open SDL
// get its display-less driver and Mesa's software renderer, and sound OpenAL
// Soft's null output, whatever desktop the tests happen to run on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/DialogAnswerer.h"

namespace {

class DialogCheck : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { DialogAnswerer::Instance().Reset(); }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (DialogAnswerer::Instance().Pending() != 0 && !info.result()->Failed())
      ADD_FAILURE() << "an expected dialog was never shown";
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  // Nothing plays aloud: sound goes to OpenAL Soft's null output unless a
  // test process names its own configuration or backends.
  if (!getenv("ALSOFT_CONF") && !getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
  testing::InitGoogleTest(&argc, argv);
  platform::SetDialogService(&DialogAnswerer::Instance());
  testing::UnitTest::GetInstance()->listeners().Append(new DialogCheck);
  return RUN_ALL_TESTS();
}

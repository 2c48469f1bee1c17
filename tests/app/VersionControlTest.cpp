// The version-control plug-in as the editor meets it: the tests' own plug-in
// library loaded from the test program's folder, the edit and save checks
// with their boxes, refused libraries and names, a plug-in that throws, and
// the two menu commands.
#include "app/VersionControlPlugIn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/FrameCommands.h"
#include "app/Platform.h"
#include "app/SceneCommandsFixture.h"
#include "app/plugins/TestVersionControl.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "platform/PlugIn.h"
#include "scene/NamedEvents.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/VersionControl.h"

namespace {

// A bare library name, which the loader looks for in the test program's folder.
constexpr const char* kPlugIn = "test_vc_plugin.so";
constexpr const char* kCaption = "Version control message";

// Opens the tests' plug-in and calls its exported control function. The object returned is the one
// the tests fill with states and answers, and whose call record they read.
TestVersionControl& Control() {
  std::string error;
  void* library = platform::OpenPlugIn(kPlugIn, error);
  EXPECT_NE(library, nullptr) << error;
  auto control = reinterpret_cast<TestVersionControlControlFunction>(
      platform::FindPlugInSymbol(library, "TestVersionControlControl"));
  EXPECT_NE(control, nullptr);
  return *control();
}

// Adds "event refresh_vc_bindings" to the plug-in's call record, so the
// record shows the event's place among the plug-in calls.
class BindingsWatcher : public Entity {
 public:
  static inline ClassType* ClassRecord = nullptr;
  ClassType* GetClass() const override { return ClassRecord; }
  // Writes into the same call record as the plug-in, so the event's place among the plug-in calls
  // can be checked.
  void OnRefresh(Word*) { Control().calls.push_back("event refresh_vc_bindings"); }

  static BindingsWatcher* Make() {
    // The class is registered only on the first Make. A null factory means the class record cannot
    // create a watcher; only Make does.
    if (!ClassRecord) {
      RegisterEntityClass();
      auto* type = new ClassType("BindingsWatcher", nullptr, &ClassRecord);
      ClassRecord = type;
      type->SetParent(Entity::ClassRecord);
      // The method name matches the event name, and it is registered as a handler, so the
      // subscribed event reaches OnRefresh.
      type->AddMethod("refresh_vc_bindings()", Native<&BindingsWatcher::OnRefresh>, FUNCTION_HANDLER);
    }
    auto* watcher = new BindingsWatcher;
    SubscribeToEvent("refresh_vc_bindings", watcher);
    return watcher;
  }
};

// Buttons by index: Yes 0, No 1, Cancel 2; OK 0.
struct CheckCase {
  const char* name;
  int state;
  int flags;
  bool openResult;
  std::vector<int> answers;
  std::vector<std::string> boxes;  // with "P" standing for the path
  bool result;
  bool opened;
};

// Puts the path in place of each quoted P, keeping the quotes. For example, `File "P" is` with
// path /t/a.scene becomes `File "/t/a.scene" is`. The next search starts at + path.size(), which
// is past the inserted path.
std::vector<std::string> WithPath(const std::vector<std::string>& boxes, const std::string& path) {
  std::vector<std::string> out;
  for (std::string box : boxes) {
    for (size_t at = box.find("\"P\""); at != std::string::npos; at = box.find("\"P\"", at + path.size()))
      box.replace(at + 1, 1, path);
    out.push_back(box);
  }
  return out;
}

class VersionControlTest : public SceneCommandsTest {
 protected:
  void SetUp() override {
    SceneCommandsTest::SetUp();
    Control().Reset();
  }
  void TearDown() override {
    StopVersionControl();
    Control().Reset();
    SceneCommandsTest::TearDown();
  }

  // An editor start-up's step with the configuration's library name.
  void StartEditor(const char* library) {
    // A null name leaves the configuration's library name as it is.
    if (library) config.SetString("version_control_dll", library);
    // The first argument is true for an editor start, where the player-run test passes false.
    StartVersionControl(true, PLATFORM_CAPS_EDITOR_UI);
  }
  std::string File(const char* name, bool readOnly = false) {
    // Every file starts as "old content", so a refused save can be shown to leave it alone.
    temp.Write(name, "old content");
    std::string path = temp.Path(name);
    // 0444 takes write permission away from everyone; the save tests read this back as
    // FILE_READ_ONLY.
    if (readOnly) chmod(path.c_str(), 0444);
    return path;
  }
  // Each box shown as "caption|text".
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    // Every dialog request shown, in order.
    for (const platform::DialogRequest& request : dialogs.Shown()) boxes.push_back(request.title + "|" + request.text);
    return boxes;
  }
  // Each case on "a.scene" under the test plug-in: the check's answer, the
  // boxes it showed and whether it opened the file for edit.
  template <size_t N>
  void RunChecks(const CheckCase (&cases)[N], bool (*check)(const char*, int)) {
    StartEditor(kPlugIn);
    ASSERT_NE(GetVersionControl(), nullptr);
    const std::string path = File("a.scene");
    for (const CheckCase& c : cases) {
      SCOPED_TRACE(c.name);
      // A fresh state, call record and answer queue for each case, so one case's calls cannot
      // satisfy the next.
      Control().Reset();
      // Keyed by the bare file name, which is the name the plug-in is called with ("OpenForEdit
      // a.scene") even though the check receives the full path.
      Control().states["a.scene"] = c.state;
      Control().openResult = c.openResult;
      dialogs.Reset();
      for (int answer : c.answers) dialogs.Expect(answer);
      EXPECT_EQ(check(path.c_str(), c.flags), c.result);
      EXPECT_EQ(Boxes(), WithPath(c.boxes, path));
      EXPECT_EQ(OpenedForEdit(), c.opened);
      if (c.opened) {
        // When the file is opened, OpenForEdit is the last plug-in call the check makes.
        EXPECT_EQ(Control().calls.back(), "OpenForEdit a.scene");
      }
    }
  }
  bool OpenedForEdit() const {
    for (const std::string& call : Control().calls)
      if (call.rfind("OpenForEdit", 0) == 0) return true;
    return false;
  }
};

// Ends with a space; each case appends the sentence that closes the box.
const std::string kElsewhere = std::string(kCaption) +
                               "|File \"P\" is under version control and checked out by somebody else. ";
const std::string kAskOpen = std::string(kCaption) + "|File \"P\" is under version control. Open for edit?";
const std::string kFailedOpen = std::string(kCaption) + "|Failed to open \"P\" for edit. ";

TEST_F(VersionControlTest, EditCheckAnswersEachStateFlagsAndAnswer) {
  const CheckCase cases[] = {
      {"not under control", 0, 0, true, {}, {}, true, false},
      {"opened here", 3, 0, true, {}, {}, true, false},
      {"opened here too", 4, 0, true, {}, {}, true, false},
      {"elsewhere refuses", 2, 0, true, {0}, {kElsewhere + "Can't open for edit."}, false, false},
      {"elsewhere, continue yes", 2, 1, true, {0}, {kElsewhere + "Continue anyway?"}, true, false},
      {"elsewhere, continue no", 2, 1, true, {1}, {kElsewhere + "Continue anyway?"}, false, false},
      {"elsewhere, quiet", 2, 4, true, {}, {}, false, false},
      {"elsewhere, quiet may continue", 2, 5, true, {}, {}, true, false},
      {"elsewhere, plug-in skipped", 2, 2, true, {}, {}, true, false},
      {"not opened, yes", 1, 0, true, {0}, {kAskOpen}, true, true},
      {"not opened, no", 1, 0, true, {1}, {kAskOpen}, false, false},
      {"not opened, cancel", 1, 0, true, {2}, {kAskOpen}, false, false},
      {"not opened, may continue: no question", 1, 1, true, {}, {}, true, true},
      {"not opened, quiet", 1, 4, true, {}, {}, true, true},
      {"open fails", 1, 0, false, {0, 0}, {kAskOpen, kFailedOpen + "Contact your admin if problem persists."}, false, true},
      {"open fails, continue yes", 1, 1, false, {0}, {kFailedOpen + "Continue anyway?"}, true, true},
      {"open fails, continue no", 1, 1, false, {1}, {kFailedOpen + "Continue anyway?"}, false, true},
      {"open fails, quiet", 1, 4, false, {}, {}, false, true},
      {"open fails, quiet may continue", 1, 5, false, {}, {}, true, true},
  };
  RunChecks(cases, &CheckOutForEdit);
}

TEST_F(VersionControlTest, SaveCheckAnswersEachStateFlagsAndAnswer) {
  const CheckCase cases[] = {
      {"not opened, yes", 1, 0, true, {0}, {kAskOpen}, true, true},
      {"not opened, no", 1, 0, true, {1}, {kAskOpen}, false, false},
      {"not opened, no, may save anyway", 1, 1, true, {1}, {kAskOpen}, true, false},
      {"not opened, cancel", 1, 1, true, {2}, {kAskOpen}, false, false},
      {"not opened, quiet", 1, 4, true, {}, {}, true, true},
      {"elsewhere refuses", 2, 0, true, {0}, {kElsewhere + "Can't open for edit."}, false, false},
      {"elsewhere, save anyway", 2, 1, true, {0}, {kElsewhere + "Save anyway?"}, true, false},
      {"elsewhere, plug-in skipped", 2, 2, true, {}, {}, true, false},
      {"open fails, save anyway", 1, 1, false, {0, 0}, {kAskOpen, kFailedOpen + "Save anyway?"}, true, true},
      {"open fails", 1, 0, false, {0, 0}, {kAskOpen, kFailedOpen + "Contact your admin if problem persists."}, false, true},
  };
  RunChecks(cases, &CheckOutForSave);
}

// A file that does not exist is neither asked about nor sent to the plug-in, even with state 2,
// and the save goes ahead.
TEST_F(VersionControlTest, SaveOfAFileNotOnDiskAsksNothing) {
  StartEditor(kPlugIn);
  Control().states["new.scene"] = 2;
  EXPECT_TRUE(CheckOutForSave(temp.Path("new.scene").c_str(), 0));
  EXPECT_TRUE(Control().calls.empty());
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(VersionControlTest, ReadOnlyFileIsAskedAndMadeWritableOrLeftAlone) {
  StartEditor(kPlugIn);
  const std::string path = File("locked.branch", true);
  const std::string alert = "Write alert|\"" + path + "\" is write-protected. Overwrite?";
  // Flags 2 skips the plug-in, so the write alert is the only box. Answering No (1) refuses the
  // save and leaves the file read-only.
  dialogs.Expect(1);
  EXPECT_FALSE(CheckOutForSave(path.c_str(), 2));
  EXPECT_EQ(Boxes(), std::vector<std::string>{alert});
  EXPECT_TRUE(fileSystem->GetAttributes(path.c_str()) & FILE_READ_ONLY);

  dialogs.Reset();
  // Yes (0) allows the save and clears the read-only attribute.
  dialogs.Expect(0);
  EXPECT_TRUE(CheckOutForSave(path.c_str(), 2));
  EXPECT_EQ(Boxes(), std::vector<std::string>{alert});
  EXPECT_FALSE(fileSystem->GetAttributes(path.c_str()) & FILE_READ_ONLY);

  // Quiet: made writable without a question.
  chmod(path.c_str(), 0444);
  dialogs.Reset();
  EXPECT_TRUE(CheckOutForSave(path.c_str(), 4 | 2));
  EXPECT_TRUE(dialogs.Shown().empty());
  EXPECT_FALSE(fileSystem->GetAttributes(path.c_str()) & FILE_READ_ONLY);
}

TEST_F(VersionControlTest, WithoutPlugInEditsPassAndReadOnlySavesAreStillAsked) {
  // With version control switched off no library is loaded, and the log does not mention one.
  config.SetBool("version_control", false);
  LogRecorder log;
  StartEditor(kPlugIn);
  EXPECT_EQ(GetVersionControl(), nullptr);
  EXPECT_FALSE(log.Contains("version control dll"));
  const std::string path = File("locked.scene", true);
  // Edits pass without a plug-in, but a save of a read-only file still shows the write alert.
  EXPECT_TRUE(CheckOutForEdit(path.c_str(), 0));
  dialogs.Expect(1);
  EXPECT_FALSE(CheckOutForSave(path.c_str(), 0));
  EXPECT_EQ(dialogs.Shown().size(), 1u);
}

TEST_F(VersionControlTest, PlayerRunKeepsTheChecksThatAllowEverything) {
  // A player start loads no plug-in, and even a read-only save passes with no box.
  StartVersionControl(false, PLATFORM_CAPS_EDITOR_UI);
  EXPECT_EQ(GetVersionControl(), nullptr);
  const std::string path = File("locked.scene", true);
  EXPECT_TRUE(CheckOutForSave(path.c_str(), 0));
  EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(VersionControlTest, RefusedWriteProtectedBranchSaveLeavesTheFileUnchanged) {
  StartEditor(kPlugIn);
  const std::string path = File("part.branch", true);
  Node* root = MakeScene("part", nullptr);
  dialogs.Expect(1);
  // The No answer stops the save before anything is written.
  EXPECT_FALSE(SaveSceneFile(path.c_str(), root, 0, SCENE_WRITE_ROOT));
  EXPECT_EQ(temp.Read("part.branch"), "old content");
}

TEST_F(VersionControlTest, LoadsTheLibraryByBareNameAndOldDllNames) {
  // The .dll and .DLL spellings load the same library; the log names it with .so.
  const char* names[] = {"test_vc_plugin.so", "test_vc_plugin.dll", "test_vc_plugin.DLL"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    // Clears the plug-in left by the previous name so that each name is loaded from scratch.
    SetVersionControl(nullptr);
    LogRecorder log;
    StartEditor(name);
    EXPECT_TRUE(log.Contains("version control dll 'test_vc_plugin.so' loaded successfully"));
    ASSERT_NE(GetVersionControl(), nullptr);
    // The status set in the control object passes back unchanged through the loaded plug-in.
    Control().states["x.scene"] = 3;
    EXPECT_EQ(GetVersionControl()->GetStatus("x.scene"), 3);
  }
}

TEST_F(VersionControlTest, RefusesNamesThatAreNotBareAndLibrariesThatFailTheContract) {
  struct LoadCase {
    const char* configured;
    const char* logged;
  };
  const LoadCase cases[] = {
      {"", "Failed to load version control dll 'subversion.so'"},
      {"../x.so", "Failed to load version control dll '../x.so'"},
      {"/opt/plugins/x.so", "Failed to load version control dll '/opt/plugins/x.so'"},
      {"sub/x.so", "Failed to load version control dll 'sub/x.so'"},
      {"..\\x.dll", "Failed to load version control dll '..\\x.so'"},
      // A bare name of a library that is not in the program's folder, although
      // the system's loader would find it along its search path.
      {"libc.so.6", "Failed to load version control dll 'libc.so.6'"},
      {"test_vc_plugin_nofactory.so", "version control dll loaded but failed to create object"},
      {"test_vc_plugin_revision2.so", "version control dll loaded but failed to create object"},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.configured);
    LogRecorder log;
    // Loads straight from a settings object built in place, without the editor start-up step.
    EXPECT_FALSE(LoadVersionControlPlugIn([&] {
      Settings settings;
      settings.SetString("version_control_dll", c.configured);
      return settings;
    }()));
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_EQ(GetVersionControl(), nullptr);
  }
}

TEST_F(VersionControlTest, NullObjectIsRefused) {
  // The plug-in's factory returns null, and the loader refuses it just as it refuses a library
  // with no factory.
  Control().createNull = true;
  LogRecorder log;
  StartEditor(kPlugIn);
  EXPECT_TRUE(log.Contains("version control dll loaded but failed to create object"));
  EXPECT_EQ(GetVersionControl(), nullptr);
}

TEST_F(VersionControlTest, ThrowingPlugInIsContainedAndLogged) {
  StartEditor(kPlugIn);
  const std::string path = File("a.scene");
  // From here every plug-in call throws. The wrapper logs the failure with the method's name and
  // carries on.
  Control().throwOnCall = true;
  LogRecorder log;
  // The state counts as 0: the edit goes ahead.
  EXPECT_TRUE(CheckOutForEdit(path.c_str(), 0));
  EXPECT_TRUE(log.Contains("Version control plug-in failed in GetStatus: plug-in broke"));
  // A throwing OpenForEdit counts as a failed open.
  EXPECT_FALSE(GetVersionControl()->OpenForEdit("a.scene"));
  EXPECT_TRUE(log.Contains("failed in OpenForEdit"));
  // The refresh command still completes while the plug-in throws.
  EXPECT_TRUE(RunFrameCommand(FRAME_CMD_REFRESH_VC_BINDINGS));
}

TEST_F(VersionControlTest, MenuCommandsRefreshAndToggleInOrder) {
  StartEditor(kPlugIn);
  BindingsWatcher* watcher = BindingsWatcher::Make();
  // Cleared so that only the command's own calls are compared.
  Control().calls.clear();
  EXPECT_TRUE(RunFrameCommand(FRAME_CMD_REFRESH_VC_BINDINGS));
  // The plug-in refreshes first, the event reaches the watcher next, and the plug-in is notified
  // last.
  EXPECT_EQ(Control().calls, (std::vector<std::string>{"RefreshStatus .", "event refresh_vc_bindings", "Notify"}));

  Control().calls.clear();
  EXPECT_TRUE(RunFrameCommand(FRAME_CMD_TOGGLE_VC));
  // The toggle reads the current state and then writes its opposite (the plug-in was enabled, so
  // 0). The refresh event follows.
  EXPECT_EQ(Control().calls, (std::vector<std::string>{"IsEnabled", "SetEnabled 0", "event refresh_vc_bindings"}));
  EXPECT_FALSE(Control().enabled);
  delete watcher;
}

TEST_F(VersionControlTest, MenuCommandsDoNothingWithoutPlugIn) {
  BindingsWatcher* watcher = BindingsWatcher::Make();
  // Both commands report success, and the empty record shows that neither the plug-in nor the
  // refresh event was reached.
  EXPECT_TRUE(RunFrameCommand(FRAME_CMD_REFRESH_VC_BINDINGS));
  EXPECT_TRUE(RunFrameCommand(FRAME_CMD_TOGGLE_VC));
  EXPECT_TRUE(Control().calls.empty());
  delete watcher;
}

}  // namespace

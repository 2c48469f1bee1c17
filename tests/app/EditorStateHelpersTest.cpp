// The editor colours, kind folders and filters, the resource file chooser,
// numbered screenshot paths and the recent list of no places, over the
// scene-command fixture's stores, file system and platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneCommandsFixture.h"
#include "app/EditorState.h"
#include "core/FileSystem.h"
#include "platform/Dialogs.h"
#include "scene/KindFolders.h"

namespace {

using EditorStateHelpersTest = SceneCommandsTest;

std::string Base() { return FileSystem::Get()->GetBasePath(); }

}  // namespace

TEST_F(EditorStateHelpersTest, ARecentListOfNoPlacesKeepsNothing) {
  for (const char* places : {"0", "-2"}) {
    SCOPED_TRACE(places);
    editorSettings.Clear();
    editorSettings.SetString("recent_files", places);
    AddRecentFile("a.scene");
    EXPECT_FALSE(editorSettings.HasKey("recent_file1"));
    EXPECT_STREQ(editorSettings.GetString("recent_files"), places);
  }
}

TEST_F(EditorStateHelpersTest, ColoursLoadInKeyOrderAndSaveWithoutStaleKeys) {
  editorSettings.SetString("color0", "FF00FF00");
  editorSettings.SetString("color2", "12ab");
  editorSettings.SetString("color5", "0");
  LoadEditorColours();
  EXPECT_EQ(GetEditorColour(0), 0xFF00FF00u);
  EXPECT_EQ(GetEditorColour(1), 0x12ABu);
  EXPECT_EQ(GetEditorColour(2), 0u);  // read as 0, and saved as nothing
  EXPECT_EQ(GetEditorColour(3), 0u);
  SaveEditorColours();
  EXPECT_STREQ(editorSettings.GetString("color0"), "FF00FF00");
  EXPECT_STREQ(editorSettings.GetString("color1"), "000012AB");
  // The keys after the last one written are gone: a cleared colour stays gone.
  EXPECT_FALSE(editorSettings.HasKey("color2"));
  EXPECT_FALSE(editorSettings.HasKey("color5"));

  SetEditorColour(0, 0);
  SaveEditorColours();
  EXPECT_STREQ(editorSettings.GetString("color0"), "000012AB");
  EXPECT_FALSE(editorSettings.HasKey("color1"));
  LoadEditorColours();
  EXPECT_EQ(GetEditorColour(0), 0x12ABu);
  EXPECT_EQ(GetEditorColour(1), 0u);
}

TEST_F(EditorStateHelpersTest, TheBaseFolderWinsOverTheRememberedOne) {
  // Nothing remembered: where the dialogs start, the base folder.
  EXPECT_EQ(std::string(GetKindBaseFolder("bmp").text), Base());
  editorSettings.SetString("bmp_folder", "textures");
  EXPECT_EQ(std::string(GetKindBaseFolder("bmp").text), Base() + "textures");
  config.SetString("bmp_base_folder", "art/bitmaps");
  EXPECT_EQ(std::string(GetKindBaseFolder("bmp").text), Base() + "art/bitmaps");
  EXPECT_EQ(std::string(GetKindBaseFolder("mesh").text), Base());
}

TEST_F(EditorStateHelpersTest, FileTypeFiltersByKind) {
  struct Case {
    const char* kind;
    const char* label;
    std::vector<std::string> patterns;
  };
  const Case cases[] = {
      {"bmp", "Bitmaps", {"*.bmp", "*.dds", "*.png", "*.jpg"}},
      {"MESH", "Models", {"*.mesh", "*.skin", "*.pmesh", "*.submesh", "*.patch", "*.obj"}},
      {"wav", "Sounds", {"*.wav", "*.mp3", "*.ogg"}},
      {"ttf", "Fonts", {"*.ttf"}},
      {"script", "Scripts", {"*.script"}},
      {"anim", "Animations", {"*.anim"}},
      {"data", "DataBases", {"*.data", "*.txt"}},
      {"branch", "Branches", {"*.branch"}},
      {"raw", "Flt", {"*.flt", "*.raw"}},
      {"shape", "Shape", {"*.shp"}},
      {"Fx", "Shader", {"*.fx", "*.vsh", "*.psh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<platform::FileFilter> filters = platform::ParseFileFilterList(GetFileTypeFilter(c.kind));
    EXPECT_EQ(filters, (std::vector<platform::FileFilter>{{c.label, c.patterns}}));
  }
  EXPECT_EQ(GetFileTypeFilter("scene"), nullptr);
  EXPECT_EQ(GetFileTypeFilter(nullptr), nullptr);
}

TEST_F(EditorStateHelpersTest, ChooseResourceFileKeepsPathsRelative) {
  editorSettings.SetString("mesh_folder", "old");
  dialogs.Expect(0, Base() + "models/box");
  EXPECT_STREQ(ChooseResourceFile("mesh", true).text, "models/box.mesh");
  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].kind, platform::DialogKind::FileOpen);
  EXPECT_EQ(dialogs.Shown()[0].initialPath, Base() + "old");
  EXPECT_EQ(dialogs.Shown()[0].filters.at(0).label, "Models");
  EXPECT_STREQ(editorSettings.GetString("mesh_folder"), "models");

  dialogs.Reset();
  dialogs.Expect(0, Base() + "box.v2.mesh");  // a name with a '.' keeps it
  EXPECT_STREQ(ChooseResourceFile("mesh", false).text, "box.v2.mesh");
  EXPECT_STREQ(editorSettings.GetString("mesh_folder"), "");

  // Outside the resource path: the question decides, and only Yes keeps it.
  struct Case {
    int answer;  // button of "Yes#No#Cancel"
    const char* expected;
  };
  for (const Case& c : {Case{1, ""}, Case{2, ""}, Case{0, "/elsewhere/rock.bmp"}}) {
    SCOPED_TRACE(c.answer);
    dialogs.Reset();
    editorSettings.SetString("bmp_folder", "kept");
    dialogs.Expect(0, "/elsewhere/rock.bmp");
    dialogs.Expect(c.answer);
    EXPECT_STREQ(ChooseResourceFile("bmp", true).text, c.expected);
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[1].title, "Warning!");
    EXPECT_EQ(dialogs.Shown()[1].text, "File is not in resource path. Continue anyway?");
    EXPECT_STREQ(editorSettings.GetString("bmp_folder"), *c.expected ? "/elsewhere" : "kept");
  }

  dialogs.Reset();
  dialogs.Expect(-1, "");  // cancelled
  EXPECT_STREQ(ChooseResourceFile("bmp", true).text, "");
  EXPECT_STREQ(editorSettings.GetString("bmp_folder"), "/elsewhere");
}

TEST_F(EditorStateHelpersTest, ScreenshotsTakeTheFirstFreeNumber) {
  SetScreenshotFolder(temp.Path("shots").c_str());
  ASSERT_TRUE(fileSystem->CreateDirectory(temp.Path("shots").c_str()));
  EXPECT_EQ(std::string(NextScreenshotPath("bmp").text), temp.Path("shots/Screenshots/screenshot0001.bmp"));
  EXPECT_TRUE(fileSystem->ExistsOnDisk(temp.Path("shots/Screenshots").c_str()));
  temp.Write("shots/Screenshots/screenshot0002.bmp", "x");
  EXPECT_EQ(std::string(NextScreenshotPath("bmp").text), temp.Path("shots/Screenshots/screenshot0001.bmp"));
  temp.Write("shots/Screenshots/screenshot0001.bmp", "x");
  EXPECT_EQ(std::string(NextScreenshotPath("png").text), temp.Path("shots/Screenshots/screenshot0001.png"));
  EXPECT_EQ(std::string(NextScreenshotPath("bmp").text), temp.Path("shots/Screenshots/screenshot0003.bmp"));
  SetScreenshotFolder(".");
}

// Damaged, odd and long paths through the path helpers: the pieces SplitPath
// gives always put the path back together, and the pointers the finders give
// point into the path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Mutations.h"
#include "core/PathHelpers.h"

namespace {

void CheckPath(const std::string& input) {
  const char* path = input.c_str();
  std::string folder = "old", title = "old", extension = "old";
  SplitPath(path, folder, title, extension);
  if (!*path) {
    ASSERT_EQ(folder + title + extension, "oldoldold");
    return;
  }
  bool hasDot = FindExtensionDot(path) != nullptr;
  ASSERT_EQ(folder + title + (hasDot ? "." + extension : ""), path);
  ASSERT_TRUE(folder.empty() || folder.back() == '/' || folder.back() == '\\') << folder;
  ASSERT_EQ(GetFolder(path), folder);
  ASSERT_EQ(GetFileTitle(path), title);
  ASSERT_EQ(GetFileExtension(path), extension);
  ASSERT_EQ(ChangeExtension(path, "png"), folder + title + ".png");

  const char* name = nullptr;
  const char* dot = nullptr;
  FindFileNameAndExtension(path, &name, &dot);
  const char* end = path + std::strlen(path);
  ASSERT_TRUE(!name || (name > path && name <= end));
  ASSERT_TRUE(!dot || (dot >= path && dot < end && *dot == '.'));
  ASSERT_EQ(dot != nullptr, hasDot);
  ASSERT_EQ(FindExtension(path), dot ? dot : std::string());

  std::string prefixed = InsertFileNamePrefix(path);
  ASSERT_EQ(prefixed.size(), std::strlen(path) + 2);
  ASSERT_EQ(prefixed.find('\\'), std::string::npos);
}

TEST(PathHelpersRobustness, DamagedPathsSplitIntoPiecesThatRejoin) {
  const std::string valid[] = {"res://scenes/level.1/door.scene", "C:\\data\\a.b\\file", ".hidden/", "a/b\\c.d/e",
                               std::string(2000, '/') + std::string(3000, '.') + "x"};
  for (const std::string& text : valid) {
    int randomCount = text.size() > 100 ? 20 : 200;
    mutation::ForEachMutation(
        text.size() > 100 ? text.substr(1990, 30) : text,
        [&](const std::string& input) {
          CheckPath(input);
          if (HasFatalFailure()) FAIL() << testing::PrintToString(input);
        },
        randomCount);
    CheckPath(text);
  }
}

}  // namespace

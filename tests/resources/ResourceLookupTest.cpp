// The get-or-create sequence: normalised names, options, missing files with and
// without a registered extension, and text shortcuts.
#include <gtest/gtest.h>

#include "ResourceFixture.h"
#include "common/LogRecorder.h"
#include "resources/ResourceFileResolver.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

namespace {

class ResourceLookupTest : public ResourceFixture {};

int CountLookupLines(const LogRecorder& log, const std::string& text) {
  int count = 0;
  for (const auto& line : log.Lines()) count += line.text == text;
  return count;
}

TEST_F(ResourceLookupTest, NameSpellingsShareOneResourceAndOptionsMakeAnother) {
  temp.Write("Textures/Wall.PNG", "wall");
  TestResource* first = GetResource<TestResource>("Textures\\Wall.PNG", nullptr);
  TestResource* second = GetResource<TestResource>("textures/wall.png", nullptr);
  TestResource* mipmapped = GetResource<TestResource>("textures/wall.png", "MIPMAP");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->GetRefCount(), 2);
  EXPECT_EQ(first->content, "wall");
  EXPECT_STREQ(first->GetKey(), "textures/wall.png");
  EXPECT_STREQ(first->GetShortName(), "wall");
  EXPECT_EQ(first->GetShortNameLength(), 4u);
  EXPECT_STREQ(first->GetExtension(), "png");
  EXPECT_EQ(first->loadCount, 1);

  ASSERT_NE(mipmapped, nullptr);
  EXPECT_NE(mipmapped, first);
  EXPECT_STREQ(mipmapped->GetKey(), "textures/wall.pngMIPMAP");
  EXPECT_STREQ(mipmapped->GetOptions(), "MIPMAP");
  EXPECT_EQ(mipmapped->GetRefCount(), 1);
  EXPECT_EQ(GetResourceCount(), 2u);
  first->Release();
  first->Release();
  mipmapped->Release();
  EXPECT_EQ(TestResource::liveCount, 0);
  EXPECT_EQ(GetResourceCount(), 0u);
}

TEST_F(ResourceLookupTest, BasePathInFrontOfANameIsStripped) {
  temp.Write("sub/a.png", "a");
  TestResource* resource = GetResource<TestResource>((temp.Path("") + "Sub/A.png").c_str(), nullptr);
  ASSERT_NE(resource, nullptr);
  EXPECT_STREQ(resource->GetPath(), "sub/a.png");
  EXPECT_EQ(resource->content, "a");
  resource->Release();
}

TEST_F(ResourceLookupTest, MissingFilesGivePlaceholdersUnderTheirNormalisedKeys) {
  struct Case {
    const char* name;
    const char* key;
    int loads;  // a registered extension is constructed (and loaded) by its kind
  };
  const Case cases[] = {{"Maps\\X.png", "maps/x.png", 1}, {"Maps\\X.jpg", "maps/x.jpg", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogRecorder log;
    TestResource* resource = GetResource<TestResource>(c.name, nullptr);
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetState(), RESOURCE_FILE_MISSING);
    EXPECT_STREQ(resource->GetKey(), c.key);
    EXPECT_EQ(resource->content, TestResource::kPlaceholder);
    EXPECT_EQ(resource->loadCount, c.loads);
    EXPECT_EQ(resource->GetRefCount(), 1);
    EXPECT_EQ(FindRegisteredResource(c.key), resource);
    EXPECT_EQ(CountLookupLines(log, std::string("Missing resource: \"") + c.key + "\""), 1);
    EXPECT_EQ(GetResource<TestResource>(c.name, nullptr), resource);  // the placeholder is shared
    resource->Release();
    resource->Release();
  }
  EXPECT_EQ(TestResource::liveCount, 0);
}

TEST_F(ResourceLookupTest, EmptyNameGivesNull) {
  EXPECT_EQ(GetResource<TestResource>("", nullptr), nullptr);
  EXPECT_EQ(GetResource<TestResource>(nullptr, "MIPMAP"), nullptr);
  EXPECT_EQ(TestResource::liveCount, 0);
}

TEST_F(ResourceLookupTest, TextShortcutLoadsItsTargetUnderTheTargetsKey) {
  struct Case {
    const char* shortcutText;
    const char* targetFile;
    const char* key;
  };
  const Case cases[] = {
      {"b.png\n", "b.png", "b.png"},
      {"b.png", "b.png", "b.png"},
      {"Sub\\B.png \t\r\n\n", "sub/b.png", "sub/b.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortcutText);
    temp.Write("a.lnk", c.shortcutText);
    temp.Write(c.targetFile, "target");
    TestResource* resource = GetResource<TestResource>("a.png", "OPT");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->content, "target");
    EXPECT_EQ(resource->GetState(), RESOURCE_LOADED);
    EXPECT_EQ(std::string(resource->GetKey()), std::string(c.key) + "OPT");
    EXPECT_EQ(FindRegisteredResource("a.pngOPT"), nullptr);
    // Asking again through the shortcut shares the target's resource.
    EXPECT_EQ(GetResource<TestResource>("A.PNG", "OPT"), resource);
    EXPECT_EQ(resource->GetRefCount(), 2);
    resource->Release();
    resource->Release();
    EXPECT_EQ(TestResource::liveCount, 0);
  }
}

TEST_F(ResourceLookupTest, ShortcutLoopEndsLoggedAndGivesThePlaceholder) {
  temp.Write("a.lnk", "b.png");
  temp.Write("b.lnk", "a.png");
  LogRecorder log;
  char out[260];
  EXPECT_FALSE(ResolveResourceFile("a.png", out, sizeof out));
  EXPECT_TRUE(log.Contains("more than 16 shortcuts"));

  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_STREQ(resource->GetKey(), "a.png");
  resource->Release();
}

TEST_F(ResourceLookupTest, ResourceOfAnotherKindUnderTheKeyGivesNull) {
  struct OtherKind : ResourceRef {
    OtherKind(const char* name, const char* options) : ResourceRef(name, options) {}
    void Load() override {}
    uint32_t GetMemoryUsage() override { return 0; }
  };
  temp.Write("a.png", "a");
  OtherKind* other = GetResource<OtherKind>("a.png", nullptr);
  ASSERT_NE(other, nullptr);
  LogRecorder log;
  EXPECT_EQ(GetResource<TestResource>("a.png", nullptr), nullptr);
  EXPECT_TRUE(log.Contains("another kind"));
  EXPECT_EQ(other->GetRefCount(), 1);
  other->Release();
}

}  // namespace

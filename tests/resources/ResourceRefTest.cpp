// Counting, re-keying, saving, hot reload and the script class of resources.
#include <gtest/gtest.h>

#include "ResourceFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/GlobalState.h"
#include "core/ScriptFunction.h"
#include "resources/ResourceLookup.h"
#include "resources/ResourceRegistry.h"

namespace {

class ResourceRefTest : public ResourceFixture {
 protected:
  // Calls the script method with one text argument (or none).
  static void CallScript(ResourceRef* resource, const char* method, const char* text = nullptr) {
    ScriptFunction* function = resource->FindMethod(method);
    ASSERT_NE(function, nullptr) << method;
    Word block[2] = {0, PointerToWord(text)};
    function->Call(resource, block);
  }
};

TEST_F(ResourceRefTest, ScriptRenameKeepsTheCountOfAResourceHeldThreeTimes) {
  temp.Write("a.png", "a");
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  GetResource<TestResource>("a.png", nullptr);
  GetResource<TestResource>("A.png", nullptr);
  ASSERT_EQ(resource->GetRefCount(), 3);

  CallScript(resource, "Rename", "Renamed\\B.png");
  EXPECT_EQ(resource->GetRefCount(), 3);
  EXPECT_STREQ(resource->GetKey(), "renamed/b.png");
  EXPECT_EQ(FindRegisteredResource("a.png"), nullptr);
  EXPECT_EQ(FindRegisteredResource("renamed/b.png"), resource);
  EXPECT_TRUE(resource->savedAs.empty());  // the script method renames without saving

  resource->Release();
  resource->Release();
  EXPECT_EQ(TestResource::liveCount, 1);
  EXPECT_EQ(resource->GetRefCount(), 1);
  EXPECT_EQ(resource->content, "a");
  resource->Release();
  EXPECT_EQ(TestResource::liveCount, 0);
  EXPECT_EQ(GetResourceCount(), 0u);
}

TEST_F(ResourceRefTest, UnnamedResourceLivesUntilItsLastRelease) {
  auto* resource = new TestResource("", nullptr);
  EXPECT_FALSE(resource->IsRegistered());
  EXPECT_EQ(GetResourceCount(), 0u);
  resource->AddRef();
  resource->Release();
  EXPECT_EQ(TestResource::liveCount, 1);
  resource->Release();
  EXPECT_EQ(TestResource::liveCount, 0);
}

TEST_F(ResourceRefTest, NewerResourceUnderAnEqualKeyStaysFindable) {
  temp.Write("k.png", "k");
  struct Case {
    const char* label;
    void (*leave)(TestResource* older);
  };
  const Case cases[] = {
      {"older released", [](TestResource* older) { older->Release(); }},
      {"older renamed", [](TestResource* older) { older->Rename("elsewhere.png", nullptr, false); }},
      {"older renamed to nothing", [](TestResource* older) { older->Rename("", nullptr, false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto* older = new TestResource("k.png", nullptr);
    auto* newer = new TestResource("K.PNG", nullptr);
    EXPECT_EQ(FindRegisteredResource("k.png"), newer);
    c.leave(older);
    ResourceRef* found = ResourceRef::Find("k.png", nullptr);
    EXPECT_EQ(found, newer);
    EXPECT_EQ(newer->GetRefCount(), 2);
    newer->Release();
    newer->Release();
    if (TestResource::liveCount == 1) older->Release();
    EXPECT_EQ(TestResource::liveCount, 0);
    EXPECT_EQ(GetResourceCount(), 0u);
  }
}

TEST_F(ResourceRefTest, RenameWithSaveWritesTheGivenNameExceptForAPlaceholder) {
  temp.Write("a.png", "content");
  TestResource* loaded = GetResource<TestResource>("a.png", nullptr);
  loaded->Rename("Out/Saved.PNG", "OPT", true);
  EXPECT_STREQ(loaded->GetKey(), "out/saved.pngOPT");
  ASSERT_EQ(loaded->savedAs.size(), 1u);
  EXPECT_EQ(loaded->savedAs[0], "Out/Saved.PNG");
  loaded->Release();

  TestResource* placeholder = GetResource<TestResource>("gone.jpg", nullptr);
  ASSERT_EQ(placeholder->GetState(), RESOURCE_FILE_MISSING);
  placeholder->Rename("written.jpg", nullptr, true);
  EXPECT_TRUE(placeholder->savedAs.empty());
  EXPECT_EQ(temp.Read("written.jpg"), "<missing>");
  EXPECT_EQ(FindRegisteredResource("written.jpg"), placeholder);
  placeholder->Release();
}

TEST_F(ResourceRefTest, CheckReloadFollowsTheFileTimeOfAFileWrittenInOtherCase) {
  temp.Write("Textures/Wall.PNG", "old");
  TestResource* resource = GetResource<TestResource>("textures/wall.png", nullptr);
  EXPECT_FALSE(resource->CheckReload());

  temp.Write("Textures/Wall.PNG", "new");
  TouchLater("Textures/Wall.PNG", 10);
  LogRecorder log;
  EXPECT_TRUE(resource->CheckReload());
  EXPECT_EQ(resource->content, "new");
  EXPECT_EQ(resource->loadCount, 2);
  EXPECT_TRUE(log.Contains("Resource 'textures/wall.png' reloaded"));
  EXPECT_FALSE(resource->CheckReload());
  resource->Release();
}

TEST_F(ResourceRefTest, ReloadPicksUpAMissingFileOnceItExists) {
  TestResource* resource = GetResource<TestResource>("later.jpg", nullptr);
  ASSERT_EQ(resource->GetState(), RESOURCE_FILE_MISSING);
  temp.Write("later.jpg", "here");
  LogRecorder log;
  EXPECT_TRUE(ReloadResources());
  EXPECT_EQ(resource->content, "here");
  EXPECT_EQ(resource->GetState(), RESOURCE_LOADED);
  EXPECT_TRUE(log.Contains("---------- Reloading resources..."));
  EXPECT_EQ(CountEvents("reload_resources"), 1);
  resource->Release();
}

TEST_F(ResourceRefTest, ReloadSurvivesLoadsThatCreateReleaseAndRekeyResources) {
  for (const char* name : {"a.png", "b.png", "c.png", "d.png", "extra.png"}) temp.Write(name, name);
  TestResource* a = GetResource<TestResource>("a.png", nullptr);
  TestResource* b = GetResource<TestResource>("b.png", nullptr);
  TestResource* c = GetResource<TestResource>("c.png", nullptr);
  TestResource* d = GetResource<TestResource>("d.png", nullptr);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) TouchLater(name, 10);

  static TestResource *s_a, *s_b, *s_c, *s_extra;
  s_a = a, s_b = b, s_c = c, s_extra = nullptr;
  // Reloading a: drops the test's own hold on a and the only one on b, re-keys
  // c and creates a resource of its own.
  TestResource::onLoad = [](TestResource* loaded) {
    if (loaded != s_a) return;
    TestResource::onLoad = nullptr;
    s_a->Release();
    s_b->Release();
    s_c->Rename("z.png", nullptr, false);
    s_extra = GetResource<TestResource>("extra.png", nullptr);
  };
  LogRecorder log;
  ReloadResources();
  EXPECT_TRUE(log.Contains("Resource 'a.png' reloaded"));
  EXPECT_FALSE(log.Contains("Resource 'b.png' reloaded"));
  EXPECT_TRUE(log.Contains("Resource 'd.png' reloaded"));
  EXPECT_EQ(CountEvents("reload_resources"), 1);
  EXPECT_EQ(d->loadCount, 2);
  EXPECT_EQ(FindRegisteredResource("a.png"), nullptr);
  EXPECT_EQ(FindRegisteredResource("b.png"), nullptr);
  EXPECT_EQ(FindRegisteredResource("z.png"), c);
  ASSERT_NE(s_extra, nullptr);
  EXPECT_EQ(TestResource::liveCount, 3);
  c->Release();
  d->Release();
  s_extra->Release();
  EXPECT_EQ(GetResourceCount(), 0u);
}

TEST_F(ResourceRefTest, ScriptClassReloadsAndSavesAs) {
  temp.Write("a.png", "a");
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ClassType* type = ResourceRef::ClassRecord;
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetParent(), Entity::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "Resource");
  EXPECT_EQ(type->GetFactory(), nullptr);
  EXPECT_EQ(resource->GetClass(), type);

  CallScript(resource, "Reload");
  EXPECT_EQ(resource->loadCount, 2);
  CallScript(resource, "SaveAs", "copy.png");
  EXPECT_EQ(temp.Read("copy.png"), "a");
  EXPECT_STREQ(resource->GetKey(), "a.png");  // saving renames nothing
  resource->Release();
}

TEST_F(ResourceRefTest, ResourceChangedNamesTheResourceByItsNewId) {
  auto* resource = new TestResource("", nullptr);
  EXPECT_EQ(resource->GetId(), 0u);
  resource->SendResourceChanged();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "resourcechanged");
  EXPECT_EQ(events[0].resource, resource);
  EXPECT_NE(events[0].id, 0u);
  EXPECT_EQ(FindEntityById(events[0].id), resource);
  resource->Release();
  EXPECT_EQ(FindEntityById(events[0].id), nullptr);
}

TEST_F(ResourceRefTest, WalkVisitsEveryEntryInKeyOrderWithoutRegardToCase) {
  std::vector<ResourceRef*> made;
  for (const char* name : {"b.jpg", "A.jpg", "c.jpg"}) made.push_back(GetResource<TestResource>(name, nullptr));
  std::vector<std::string> seen;
  ForEachResource([](ResourceRef* resource, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(std::string(resource->GetPath()) + ":" +
                                                               resource->GetExtension());
    resource->Release();  // the walk must survive its visitor releasing the entry
  }, &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"a.jpg:jpg", "b.jpg:jpg", "c.jpg:jpg"}));
  EXPECT_EQ(TestResource::liveCount, 0);
}

TEST_F(ResourceRefTest, NamesWithoutExtensionOrWithDottedFolders) {
  struct Case {
    const char* name;
    const char* extension;
    const char* shortName;
    uint32_t shortNameLength;
  };
  const Case cases[] = {
      {"data/readme", "", "readme", 0},
      {"maps.v2/level", "", "level", 0},
      {"maps.v2/level.terrain.png", "png", "level.terrain", 13},
      {"x.averyveryverylongextension", "averyveryverylo", "x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* resource = new TestResource(c.name, nullptr);
    EXPECT_STREQ(resource->GetExtension(), c.extension);
    EXPECT_STREQ(resource->GetShortName(), c.shortName);
    EXPECT_EQ(resource->GetShortNameLength(), c.shortNameLength);
    resource->Release();
  }
}

TEST_F(ResourceRefTest, GlobalResetForgetsEntriesAndExtensionsButNotHeldResources) {
  temp.Write("a.png", "a");
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ResetGlobalState();
  EXPECT_EQ(GetResourceCount(), 0u);
  EXPECT_FALSE(IsResourceExtension("png"));
  EXPECT_EQ(TestResource::liveCount, 1);
  resource->Release();
  EXPECT_EQ(TestResource::liveCount, 0);
}

}  // namespace

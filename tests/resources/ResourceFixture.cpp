#include "ResourceFixture.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/GlobalState.h"
#include "core/ReaderStream.h"
#include "core/WriterStream.h"
#include "resources/ResourceRegistry.h"
#include "resources/ResourcesSubsystem.h"

TestResource::TestResource(const char* name, const char* options) : ResourceRef(name, options) {
  ++liveCount;
  if (GetPath()[0]) Load();
}

void TestResource::Load() {
  ++loadCount;
  std::unique_ptr<ReaderStream> stream(GetFileSystem()->OpenRead(GetPath(), READ_BINARY));
  if (stream) {
    content.assign(size_t(stream->GetSize()), '\0');
    stream->Read(content.data(), int(content.size()));
    SetState(RESOURCE_LOADED);
    StoreFileTime();
  } else {
    ReportMissingResource(GetPath());
    CreateDefaultContent();
    SetState(RESOURCE_FILE_MISSING);
  }
  if (onLoad) onLoad(this);
}

bool TestResource::SaveAs(const char* fileName) {
  savedAs.push_back(fileName);
  std::unique_ptr<WriterStream> writer(GetFileSystem()->OpenWrite(fileName, WRITE_BINARY));
  return writer && writer->WriteString(content.c_str()) >= 0 && writer->Close();
}

void ResourceFixture::SetUp() {
  FileSystemFixture::SetUp();
  RegisterResourcesSubsystem();
  ResetGlobalState();
  ResourceRef::SetFileSystem(nullptr);
  RegisterResourceRefClass();
  RegisterResourceExtension("png");
  TestResource::liveCount = 0;
  TestResource::onLoad = nullptr;
  events.clear();
  EntityEventHooks hooks;
  hooks.sendEvent = [](const char* name, Entity* object, bool) {
    auto* resource = dynamic_cast<ResourceRef*>(object);
    events.push_back({name, resource, object ? object->GetId() : 0});
    return true;
  };
  SetEntityEventHooks(hooks);
}

void ResourceFixture::TearDown() {
  SetEntityEventHooks({});
  TestResource::onLoad = nullptr;
  ResetGlobalState();
  FileSystemFixture::TearDown();
}

void ResourceFixture::TouchLater(const std::string& name, int seconds) {
  std::filesystem::path file = temp.Path(name);
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
}

int ResourceFixture::CountEvents(const std::string& name) const {
  int count = 0;
  for (const SentEvent& event : events) count += event.name == name;
  return count;
}

#pragma once
// Fixture of the resource tests: a fresh file system on a temporary folder, an
// empty registry with "png" as the one registered extension, the ResourceRef
// class registered, and the events the resources send recorded.
//
// TestResource is a small kind: its content is the file's bytes, a missing
// file is reported and gives the placeholder text, and SaveAs writes the
// content. Tests may give it a load hook to run code in the middle of a load.
#include <functional>
#include <string>
#include <vector>

#include "common/FileSystemFixture.h"
#include "resources/ResourceRef.h"

class TestResource : public ResourceRef {
 public:
  static constexpr const char* kPlaceholder = "<placeholder>";

  TestResource(const char* name, const char* options);
  ~TestResource() override { --liveCount; }

  void Load() override;
  void CreateDefaultContent() override { content = kPlaceholder; }
  bool SaveAs(const char* fileName) override;
  uint32_t GetMemoryUsage() override { return uint32_t(content.size()); }

  std::string content;
  int loadCount = 0;
  std::vector<std::string> savedAs;

  static inline int liveCount = 0;
  // Runs at the end of every load, with the resource that loaded.
  static inline std::function<void(TestResource*)> onLoad;
};

class ResourceFixture : public FileSystemFixture {
 protected:
  struct SentEvent {
    std::string name;
    ResourceRef* resource;
    ObjectId id;
  };

  void SetUp() override;
  void TearDown() override;

  // Sets the file's last-write time to its current time plus seconds.
  void TouchLater(const std::string& name, int seconds);
  int CountEvents(const std::string& name) const;

  static inline std::vector<SentEvent> events;
};

// Shell-link shortcuts built byte by byte: the target is the link info's local
// base path; links whose sizes or offsets do not fit their bytes resolve to
// nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ResourceFixture.h"
#include "resources/ResourceFileResolver.h"
#include "resources/ResourceLookup.h"

namespace {

class ShellLinkTest : public ResourceFixture {};

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

struct LinkShape {
  bool idList = false;
  int idListSize = 20;       // declared size of the ID list
  int idListBytes = 20;      // bytes actually present
  bool linkInfo = true;
  const char* target = "b.png";
  int64_t linkInfoSize = -1;      // -1: the true size
  int64_t basePathOffset = 28;    // counted from the start of the link info
  bool terminateTarget = true;
  size_t cutTo = std::string::npos;  // keep only this many bytes of the file
};

// A shell-link file: a 76-byte header, an optional ID list, then the link info
// (seven 32-bit words, the target text and an empty common path suffix).
std::string BuildShellLink(const LinkShape& shape) {
  std::string bytes(76, '\0');
  Put32(bytes, 0, 76);
  Put32(bytes, 20, (shape.idList ? 1u : 0u) | (shape.linkInfo ? 2u : 0u));
  if (shape.idList) {
    bytes.push_back(char(shape.idListSize & 0xFF));
    bytes.push_back(char(shape.idListSize >> 8));
    bytes.append(size_t(shape.idListBytes), '\x1F');
  }
  if (shape.linkInfo) {
    std::string info(28, '\0');
    info += shape.target;
    if (shape.terminateTarget) info += std::string(2, '\0');  // the target's end, an empty common path suffix
    uint32_t size = shape.linkInfoSize < 0 ? uint32_t(info.size()) : uint32_t(shape.linkInfoSize);
    Put32(info, 0, size);
    Put32(info, 4, 28);
    Put32(info, 8, 1);  // volume id and local base path
    Put32(info, 16, uint32_t(shape.basePathOffset));
    Put32(info, 24, uint32_t(info.size() - 1));
    bytes += info;
  }
  if (shape.cutTo != std::string::npos) bytes.resize(shape.cutTo);
  return bytes;
}

TEST_F(ShellLinkTest, ResolvesTheLocalBasePathOrNothing) {
  struct Case {
    const char* label;
    LinkShape shape;
    bool resolves;
  };
  auto shape = [](auto edit) {
    LinkShape s;
    edit(s);
    return s;
  };
  const Case cases[] = {
      {"plain", LinkShape{}, true},
      {"with ID list", shape([](LinkShape& s) { s.idList = true; }), true},
      {"empty ID list", shape([](LinkShape& s) { s.idList = true, s.idListSize = 0, s.idListBytes = 0; }), true},
      {"without link info", shape([](LinkShape& s) { s.linkInfo = false; }), false},
      {"ID list without link info", shape([](LinkShape& s) { s.idList = true, s.linkInfo = false; }), false},
      {"header cut short", shape([](LinkShape& s) { s.cutTo = 40; }), false},
      {"ID list size cut off", shape([](LinkShape& s) { s.idList = true, s.linkInfo = false, s.cutTo = 77; }),
       false},
      {"ID list past the end", shape([](LinkShape& s) { s.idList = true, s.idListSize = 5000; }), false},
      {"link info header cut", shape([](LinkShape& s) { s.cutTo = 76 + 20; }), false},
      {"link info past the end", shape([](LinkShape& s) { s.linkInfoSize = 4096; }), false},
      {"link info size below its header", shape([](LinkShape& s) { s.linkInfoSize = 8; }), false},
      {"link info size wrapping", shape([](LinkShape& s) { s.linkInfoSize = 0xFFFFFFF0; }), false},
      {"base path offset outside", shape([](LinkShape& s) { s.basePathOffset = 200; }), false},
      {"base path offset at the size", shape([](LinkShape& s) { s.basePathOffset = 35; }), false},
      {"base path offset inside the header", shape([](LinkShape& s) { s.basePathOffset = 4; }), false},
      {"base path offset huge", shape([](LinkShape& s) { s.basePathOffset = 0xFFFFFFFF; }), false},
      {"target not terminated", shape([](LinkShape& s) { s.terminateTarget = false; }), false},
  };
  temp.Write("b.png", "target");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    temp.Write("a.lnk", BuildShellLink(c.shape));
    char out[260];
    EXPECT_EQ(ResolveResourceFile("a.jpg", out, sizeof out), c.resolves);
    if (c.resolves) {
      EXPECT_STREQ(out, "b.png");
    }
  }
}

TEST_F(ShellLinkTest, LinkedFileIsLoadedUnderItsOwnKey) {
  temp.Write("b.png", "target");
  LinkShape shape;
  shape.idList = true;
  temp.Write("a.lnk", BuildShellLink(shape));
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ASSERT_NE(resource, nullptr);
  EXPECT_STREQ(resource->GetKey(), "b.png");
  EXPECT_EQ(resource->content, "target");
  resource->Release();
}

TEST_F(ShellLinkTest, BrokenLinkGivesThePlaceholder) {
  LinkShape shape;
  shape.linkInfo = false;
  temp.Write("a.lnk", BuildShellLink(shape));
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ASSERT_NE(resource, nullptr);
  EXPECT_STREQ(resource->GetKey(), "a.png");
  EXPECT_EQ(resource->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_EQ(resource->loadCount, 0);
  resource->Release();
}

TEST_F(ShellLinkTest, WindowsTargetIsTakenAsWrittenAndGivesThePlaceholder) {
  LinkShape shape;
  shape.target = "C:\\Game\\Data\\b.png";
  temp.Write("a.lnk", BuildShellLink(shape));
  char out[260];
  EXPECT_TRUE(ResolveResourceFile("a.png", out, sizeof out));  // "png" is a registered extension
  EXPECT_STREQ(out, "C:\\Game\\Data\\b.png");
  TestResource* resource = GetResource<TestResource>("a.png", nullptr);
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->GetState(), RESOURCE_FILE_MISSING);
  EXPECT_STREQ(resource->GetKey(), "c:/game/data/b.png");
  EXPECT_EQ(GetResource<TestResource>("a.png", nullptr), resource);
  resource->Release();
  resource->Release();
}

}  // namespace

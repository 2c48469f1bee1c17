// A text whose address needs more than 32 bits reaches a native method and an
// event receiver unchanged: words hold whole pointers, so nothing can cut the
// upper half, wherever the allocator puts the text.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "common/GlobalStateFixture.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/NativeBinding.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"

namespace {

class Courier : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  void Take(const char* text, int tag) {
    received = text;
    receivedTag = tag;
  }

  const char* received = nullptr;
  int receivedTag = 0;
};
ClassType* Courier::ClassRecord = nullptr;

// One page mapped at a hint far above 4 GiB.
class HighPage {
 public:
  HighPage() {
    void* hint = reinterpret_cast<void*>(uintptr_t(0x6A5500000000ull));
    address = mmap(hint, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  }
  ~HighPage() {
    if (address != MAP_FAILED) munmap(address, kSize);
  }
  char* Text() const { return address == MAP_FAILED ? nullptr : static_cast<char*>(address); }

 private:
  static constexpr size_t kSize = 4096;
  void* address;
};

class HighAddressWordTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    RegisterEntityClass();
    Courier::ClassRecord = new ClassType("Courier", nullptr, &Courier::ClassRecord);
    Courier::ClassRecord->SetParent(Entity::ClassRecord);
    take = Courier::ClassRecord->AddMethod("deliver(string,int)", Native<&Courier::Take>, FUNCTION_SCRIPT_METHOD);
  }
  ScriptFunction* take = nullptr;
};

TEST_F(HighAddressWordTest, TextAbove4GiBSurvivesNativeCallsAndEventBlocks) {
  HighPage page;
  char* text = page.Text();
  ASSERT_NE(text, nullptr);
  ASSERT_GT(reinterpret_cast<uintptr_t>(text), uintptr_t(0xFFFFFFFFu)) << "the page must lie above 4 GiB";
  std::strcpy(text, "far away");
  ASSERT_NE(take, nullptr);

  Courier courier;
  Word block[4] = {0, PointerToWord(text), IntToWord(-3)};
  take->Call(&courier, block);
  EXPECT_EQ(courier.received, text);
  EXPECT_STREQ(courier.received, "far away");
  EXPECT_EQ(courier.receivedTag, -3);

  courier.received = nullptr;
  SubscribeToEvent("deliver", &courier);
  EventArgs args;
  args.Push(0).PushValue<const char*>(text).PushValue(-7);  // word 0 is the result slot
  EXPECT_TRUE(SendEvent("deliver", &args, true));
  EXPECT_EQ(courier.received, text);
  EXPECT_EQ(courier.receivedTag, -7);
  UnsubscribeFromAllEvents(&courier);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Property.h"
#include "core/StringProperty.h"

namespace {

// A one-word integer kind with a stored default, enough to exercise the base.
class WordProperty : public Property {
 public:
  WordProperty() { valueType = VT_INT; }
  void SetDefaultValue(const void* value) override {
    std::memcpy(&defaultValue, value, sizeof(Word));
    stateFlags |= PROPERTY_HAS_DEFAULT;
  }
  bool IsAtDefault(Entity* object) override {
    if (!HasDefault()) return false;
    Word value = 0;
    ReadValue(object, &value);
    return !ValuesDiffer(&value, &defaultValue);
  }
  int ValuesDiffer(const void* a, const void* b) override { return std::memcmp(a, b, sizeof(Word)) != 0; }
  void ValueToText(const void* value, std::string& text) override {
    text = std::to_string(WordCodec<int32>::Read(static_cast<const Word*>(value)));
  }
  void TextToValue(const char* text, void* value) override {
    WordCodec<int32>::Write(static_cast<Word*>(value), std::atoi(text));
  }
  int SetFromText(Entity* object, const char* text) override {
    Word value;
    TextToValue(text, &value);
    WriteValue(object, &value);
    return GetValueSize();
  }
  int GetAsText(Entity* object, std::string& text) override {
    Word value = 0;
    ReadValue(object, &value);
    ValueToText(&value, text);
    return GetValueSize();
  }
  int GetType() const override { return PT_INT; }

 private:
  Word defaultValue = 0;
};

std::vector<std::string> g_calls;

// Every test object shares this base, so listeners bound to it run on any of them.
class Probe : public Entity {
 public:
  void ListenA(Entity*, const void*, const void*) { g_calls.push_back("a:" + std::string(GetName())); }
  void ListenB(Entity*, const void*, const void*) { g_calls.push_back("b:" + std::string(GetName())); }
  void ListenC(Entity*, const void*, const void*) { g_calls.push_back("c:" + std::string(GetName())); }
  void ListenD(Entity* object, const void*, const void*) {
    g_calls.push_back("d:" + std::string(GetName()) + "<-" + object->GetName());
  }
};

class PropertyLamp : public Probe {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  int GetLevel() const { return level; }
  void SetLevel(int value) { level = value; }
  void GetPropertyValue(Property* property, void* value) override {
    auto found = generic.find(property->GetName());
    if (found != generic.end()) std::memcpy(value, &found->second, sizeof(Word));
  }
  void SetPropertyValue(Property* property, const void* value) override {
    std::memcpy(&generic[property->GetName()], value, sizeof(Word));
  }

  int level = 0;
  int stored = 0;
  float3 color{};
  std::map<std::string, Word> generic;
};
ClassType* PropertyLamp::ClassRecord = nullptr;

class Spot : public PropertyLamp {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};
ClassType* Spot::ClassRecord = nullptr;

class Other : public Probe {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};
ClassType* Other::ClassRecord = nullptr;

int SharedLevel(PropertyLamp* lamp) { return lamp->level * 10; }

void FreeListener(Entity* object, const void*, const void*) { g_calls.push_back("e:" + std::string(object->GetName())); }

class PropertyTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    g_calls.clear();
    RegisterEntityClass();
    Register(PropertyLamp::ClassRecord, "Lamp", Entity::ClassRecord);
    Register(Spot::ClassRecord, "Spot", PropertyLamp::ClassRecord);
    Register(Other::ClassRecord, "Other", Entity::ClassRecord);
  }
  static void Register(ClassType*& slot, const char* name, ClassType* parent) {
    slot = new ClassType(name, nullptr, &slot);
    slot->SetParent(parent);
  }
  static Word Read(Property* property, Entity* object) {
    Word value = 0xEEEEEEEE;
    property->ReadValue(object, &value);
    return value;
  }
};

TEST_F(PropertyTest, AccessorsAndGenericHooks) {
  ClassType* lamp = PropertyLamp::ClassRecord;
  Property* byMethods = lamp->AddProperty("level", new WordProperty, Getter<&PropertyLamp::GetLevel>, Setter<&PropertyLamp::SetLevel>);
  Property* byField = lamp->AddProperty("stored", new WordProperty, Getter<&PropertyLamp::stored>, Setter<&PropertyLamp::stored>);
  Property* shared = lamp->AddProperty("shared", new WordProperty, Getter<&SharedLevel>);
  Property* generic = lamp->AddProperty("generic", new WordProperty);
  ASSERT_TRUE(byMethods && byField && shared && generic);

  PropertyLamp object;
  Word seven = 7, nine = 9;
  byMethods->WriteValue(&object, &seven);
  byField->WriteValue(&object, &nine);
  generic->WriteValue(&object, &seven);
  EXPECT_EQ(object.level, 7);
  EXPECT_EQ(object.stored, 9);
  EXPECT_EQ(object.generic["generic"], 7u);
  EXPECT_EQ(Read(byMethods, &object), 7u);
  EXPECT_EQ(Read(byField, &object), 9u);
  EXPECT_EQ(Read(shared, &object), 70u);
  EXPECT_EQ(Read(generic, &object), 7u);

  // A property without setter falls back to the generic hook as well.
  shared->WriteValue(&object, &nine);
  EXPECT_EQ(object.generic["shared"], 9u);

  // The text forms go through the same accessors.
  EXPECT_EQ(byMethods->SetFromText(&object, "-12"), int(sizeof(Word)));
  EXPECT_EQ(object.level, -12);
  std::string text;
  generic->GetAsText(&object, text);
  EXPECT_EQ(text, "7");
}

TEST_F(PropertyTest, BaseEntityHooksLeaveTheValueAlone) {
  Property* loose = Other::ClassRecord->AddProperty("loose", new WordProperty);
  Other object;
  Word value = 5;
  loose->WriteValue(&object, &value);
  EXPECT_EQ(Read(loose, &object), 0xEEEEEEEEu);
}

TEST_F(PropertyTest, AccessorsOfTheWrongSizeAreRefused) {
  LogRecorder log;
  EXPECT_EQ(PropertyLamp::ClassRecord->AddProperty("color", new WordProperty, Getter<&PropertyLamp::color>), nullptr);
  EXPECT_EQ(PropertyLamp::ClassRecord->AddProperty("color", new WordProperty, {}, Setter<&PropertyLamp::color>), nullptr);
  EXPECT_TRUE(log.Contains("Lamp.color"));
  EXPECT_EQ(PropertyLamp::ClassRecord->GetOwnProperties().size(), 0u);
}

TEST_F(PropertyTest, DefaultFlag) {
  Property* level = PropertyLamp::ClassRecord->AddProperty("level", new WordProperty, Getter<&PropertyLamp::GetLevel>,
                                                   Setter<&PropertyLamp::SetLevel>);
  Property* title = PropertyLamp::ClassRecord->AddProperty("title", new StringProperty);
  PropertyLamp object;
  EXPECT_EQ(level->GetStateFlags(), uint32(PROPERTY_INITIAL));
  EXPECT_FALSE(level->IsAtDefault(&object));  // nothing stored yet
  Word three = 3;
  level->SetDefaultValue(&three);
  EXPECT_EQ(level->GetStateFlags(), uint32(PROPERTY_INITIAL | PROPERTY_HAS_DEFAULT));
  EXPECT_FALSE(level->IsAtDefault(&object));
  object.level = 3;
  EXPECT_TRUE(level->IsAtDefault(&object));

  const char* empty = "";
  title->SetDefaultValue(&empty);  // texts keep no default
  EXPECT_FALSE(title->HasDefault());
  EXPECT_FALSE(title->IsAtDefault(&object));
}

TEST_F(PropertyTest, ListenersFollowMasksAndClassFilters) {
  Property* flags = PropertyLamp::ClassRecord->AddProperty("flags", new WordProperty);
  Other observer;
  observer.SetName("observer");
  flags->AddChangeListener(nullptr, nullptr, Listener<&Probe::ListenA>, LISTENER_ON_CHANGED_OBJECT, 0);
  flags->AddChangeListener(nullptr, Spot::ClassRecord, Listener<&Probe::ListenB>, LISTENER_ON_CHANGED_OBJECT, 0);
  flags->AddChangeListener(nullptr, nullptr, Listener<&Probe::ListenC>, LISTENER_ON_CHANGED_OBJECT, 0x01);
  flags->AddChangeListener(&observer, PropertyLamp::ClassRecord, Listener<&Probe::ListenD>, LISTENER_ON_FIXED_OBJECT, 0x02);
  flags->AddChangeCallback(Other::ClassRecord, &FreeListener, 0);
  flags->AddChangeListener(&observer, nullptr, Listener<&Probe::ListenA>, 7, 0);  // unknown kind: nothing

  PropertyLamp lamp;
  lamp.SetName("lamp");
  Spot spot;
  spot.SetName("spot");
  Other other;
  other.SetName("other");
  struct Case {
    Entity* object;
    Word oldValue;
    Word newValue;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {&spot, 0, 1, {"a:spot", "b:spot", "c:spot"}},
      {&spot, 1, 3, {"a:spot", "b:spot", "d:observer<-spot"}},  // only bit 0x02 changed
      {&lamp, 1, 3, {"a:lamp", "d:observer<-lamp"}},           // fails the Spot filter
      {&lamp, 2, 2, {"a:lamp"}},                               // mask 0 runs on any call
      {&other, 0, 2, {"a:other", "e:other"}},                  // mask matches, Lamp filter fails
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object->GetName()) + " " + std::to_string(c.oldValue) + "->" +
                 std::to_string(c.newValue));
    g_calls.clear();
    EXPECT_EQ(flags->NotifyChange(c.object, &c.oldValue, &c.newValue), 6);
    EXPECT_EQ(g_calls, c.calls);
  }
}

TEST_F(PropertyTest, StringPropertyOnTheEntityName) {
  Property* name = Entity::ClassRecord->FindProperty("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetType(), PT_STRING);
  EXPECT_TRUE(name->IsString());
  EXPECT_FALSE(name->IsEntityReference());
  PropertyLamp lamp;
  EXPECT_EQ(name->SetFromText(&lamp, "Red lamp"), int(sizeof(Word)));
  EXPECT_STREQ(lamp.GetName(), "Red lamp");
  std::string text;
  EXPECT_EQ(name->GetAsText(&lamp, text), 8);
  EXPECT_EQ(text, "Red lamp");

  const char* a = "abc";
  const char* b = "abd";
  const char* none = nullptr;
  EXPECT_EQ(name->ValuesDiffer(&a, &b), -1);
  EXPECT_EQ(name->ValuesDiffer(&b, &a), 1);
  EXPECT_EQ(name->ValuesDiffer(&a, &a), 0);
  EXPECT_EQ(name->ValuesDiffer(&none, &a), -1);
  EXPECT_EQ(name->GetVariableSize(&a), 4);
  EXPECT_EQ(name->GetVariableSize(&none), 1);
  char buffer[8];
  EXPECT_EQ(name->CopyVariable(&a, buffer), 4);
  EXPECT_STREQ(buffer, "abc");
  const char* parsed = nullptr;
  name->TextToValue(a, &parsed);
  EXPECT_EQ(parsed, a);  // the pointer itself
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/PropertyFactory.h"
#include "core/VectorProperty.h"
#include "core/math/Quaternion.h"

namespace {

// A class whose properties are bound to its fields, one of each kind.
class Gadget : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }

  int count = 0;
  int visible = 0;
  uint32 tint = 0;
  float speed = 0.0f;
  int2 cell;
  float3 position;
  quaternion rotation;
  const char* texture = nullptr;
  char label[64] = {};
  ObjectId target = 0;
};
ClassType* Gadget::ClassRecord = nullptr;

using PropertyFactory = GlobalStateTest;

TEST_F(PropertyFactory, ParsesTypeWordsAliasesAndClassNames) {
  LogRecorder log;
  ClassType* sprite = new ClassType("Sprite", nullptr, nullptr);
  struct Case {
    const char* word;
    int code;
  };
  const Case cases[] = {
      {"INT", PT_INT},
      {"BOOL", PT_BOOL},
      {"REF", PT_REF},
      {"ENUM", PT_ENUM},
      {"BITFIELD", PT_BITFIELD},
      {"COLOR", PT_COLOR},
      {"FLOAT", PT_FLOAT},
      {"VECTOR2I", PT_VECTOR2I},
      {"VECTOR2F", PT_VECTOR2F},
      {"VECTOR3I", PT_VECTOR3I},
      {"VECTOR3F", PT_VECTOR3F},
      {"QUATERNION", PT_QUATERNION},
      {"STRING", PT_STRING},
      {"RESOURCE", PT_RESOURCE},
      {"VREF", PT_VREF},
      {"STRING64", PT_STRING64},
      // Scene files declare custom properties with the value-type names.
      {"int", PT_INT},
      {"float", PT_FLOAT},
      {"string64", PT_STRING64},
      {"quaternion", PT_QUATERNION},
      {"INT2", PT_VECTOR2I},
      {"float2", PT_VECTOR2F},
      {"INT3", PT_VECTOR3I},
      {"float3", PT_VECTOR3F},
      {"Sprite", PT_CLASS_REF + sprite->GetClassIndex()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ParsePropertyType(c.word), c.code);
  }
  EXPECT_TRUE(log.Lines().empty());

  for (const char* word : {"sprite", "char", "INTEGER", "", "VECTOR", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(word ? word : "(null)");
    EXPECT_EQ(ParsePropertyType(word), -1);
  }
  EXPECT_EQ(log.Lines().size(), 6u);
  EXPECT_TRUE(log.Contains("unknown type \"sprite\""));
  delete sprite;
}

TEST_F(PropertyFactory, MakesOneKindPerTypeCode) {
  struct Case {
    int code;
    int valueType;  // -1: no property
  };
  const Case cases[] = {
      {PT_INT, VT_INT},           {PT_BOOL, VT_BOOL},           {PT_ENUM, VT_INT},
      {PT_BITFIELD, VT_INT},      {PT_COLOR, VT_INT},           {PT_FLOAT, VT_FLOAT},
      {PT_VECTOR2I, VT_INT2},     {PT_VECTOR2F, VT_FLOAT2},     {PT_VECTOR3I, -1},
      {PT_VECTOR3F, VT_FLOAT3},   {PT_QUATERNION, VT_QUATERNION}, {PT_STRING, VT_STRING},
      {PT_RESOURCE, VT_STRING},   {PT_VREF, -1},                {PT_STRING64, VT_STRING64},
      {16, -1},                   {-1, -1},                     {PT_CLASS_REF + 7, PT_CLASS_REF + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::unique_ptr<Property> property(CreateProperty(c.code));
    if (c.valueType < 0) {
      EXPECT_FALSE(property);
      continue;
    }
    ASSERT_TRUE(property);
    EXPECT_EQ(property->GetType(), c.code >= PT_CLASS_REF ? PT_REF : c.code);
    EXPECT_EQ(property->GetValueType(), c.valueType);
  }

  // A plain REF refers to any entity: objects of class Entity.
  RegisterEntityClass();
  std::unique_ptr<Property> ref(CreateProperty(PT_REF));
  EXPECT_EQ(ref->GetValueType(), PT_CLASS_REF + Entity::ClassRecord->GetClassIndex());
  EXPECT_TRUE(ref->IsEntityReference());
  std::unique_ptr<VectorProperty> rotation(static_cast<VectorProperty*>(CreateProperty(PT_QUATERNION)));
  EXPECT_EQ(rotation->GetElementCount(), 3);
  EXPECT_EQ(rotation->GetValueSize(), 4 * int(sizeof(Word)));
}

TEST_F(PropertyFactory, MakesPropertiesForScriptValueTypes) {
  RegisterEntityClass();
  struct Case {
    int valueType;
    int propertyType;  // -1: no property
  };
  const Case cases[] = {
      {VT_INT, PT_INT},         {VT_FLOAT, PT_FLOAT},           {VT_BOOL, PT_BOOL},
      {VT_INT2, PT_VECTOR2I},   {VT_FLOAT2, PT_VECTOR2F},       {VT_FLOAT3, PT_VECTOR3F},
      {VT_QUATERNION, PT_QUATERNION}, {VT_ENTITY, PT_REF},      {VT_STRING, PT_STRING},
      {VT_STRING64, PT_STRING64}, {PT_CLASS_REF + 3, PT_REF},   {VT_VOID, -1},
      {VT_CHAR, -1},            {VT_INT3, -1},                  {VT_ARRAY, -1},
      {VT_VREF, -1},            {-5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueType);
    std::unique_ptr<Property> property(CreatePropertyForValueType(c.valueType));
    if (c.propertyType < 0) {
      EXPECT_FALSE(property);
      continue;
    }
    ASSERT_TRUE(property);
    EXPECT_EQ(property->GetType(), c.propertyType);
    if (c.valueType >= PT_CLASS_REF) {
      EXPECT_EQ(property->GetValueType(), c.valueType);
    }
  }
  std::unique_ptr<Property> anyEntity(CreatePropertyForValueType(VT_ENTITY));
  EXPECT_EQ(anyEntity->GetValueType(), PT_CLASS_REF + Entity::ClassRecord->GetClassIndex());
}

TEST_F(PropertyFactory, KindsWorkThroughBoundAccessors) {
  RegisterEntityClass();
  auto* type = new ClassType("Gadget", nullptr, &Gadget::ClassRecord);
  Gadget::ClassRecord = type;
  type->SetParent(Entity::ClassRecord);
  ASSERT_TRUE(type->AddProperty("count", CreateProperty(PT_INT), Getter<&Gadget::count>, Setter<&Gadget::count>));
  ASSERT_TRUE(type->AddProperty("visible", CreateProperty(PT_BOOL), Getter<&Gadget::visible>, Setter<&Gadget::visible>));
  ASSERT_TRUE(type->AddProperty("tint", CreateProperty(PT_COLOR), Getter<&Gadget::tint>, Setter<&Gadget::tint>));
  ASSERT_TRUE(type->AddProperty("speed:0,10,,0.01", CreateProperty(PT_FLOAT), Getter<&Gadget::speed>,
                                Setter<&Gadget::speed>));
  ASSERT_TRUE(type->AddProperty("cell", CreateProperty(PT_VECTOR2I), Getter<&Gadget::cell>, Setter<&Gadget::cell>));
  ASSERT_TRUE(type->AddProperty("position", CreateProperty(PT_VECTOR3F), Getter<&Gadget::position>,
                                Setter<&Gadget::position>));
  ASSERT_TRUE(type->AddProperty("rotation", CreateProperty(PT_QUATERNION), Getter<&Gadget::rotation>,
                                Setter<&Gadget::rotation>));
  ASSERT_TRUE(type->AddProperty("texture:bmp", CreateProperty(PT_RESOURCE), Getter<&Gadget::texture>,
                                Setter<&Gadget::texture>));
  ASSERT_TRUE(type->AddProperty("label", CreateProperty(PT_STRING64), Getter<&Gadget::label>, Setter<&Gadget::label>));
  ASSERT_TRUE(type->AddProperty("target", CreateProperty(PT_REF), Getter<&Gadget::target>, Setter<&Gadget::target>));
  EXPECT_EQ(type->AddProperty("nothing", CreateProperty(PT_VREF)), nullptr);

  Gadget gadget;
  gadget.SetName("gadget");
  gadget.SetId(4);
  struct Case {
    const char* name;
    const char* text;
    const char* printed;
  };
  const Case cases[] = {
      {"count", "-3", "-3"},
      {"visible", "512", "0"},
      {"tint", "ff00ff80", "FF00FF80"},
      {"speed", "2.5", "2.50"},
      {"cell", "4,5", "4,5"},
      {"position", "1,2,3", "1.000000,2.000000,3.000000"},
      {"rotation", "0,0,90", "0.000000,0.000000,90.000000"},
      {"texture", "res://checker.bmp", "res://checker.bmp"},
      {"label", "hello", "hello"},
      {"target", "4", "4  \"gadget\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Property* property = gadget.FindProperty(c.name);
    ASSERT_TRUE(property);
    property->SetFromText(&gadget, c.text);
    std::string text;
    property->GetAsText(&gadget, text);
    EXPECT_EQ(text, c.printed);
  }
  EXPECT_EQ(gadget.count, -3);
  EXPECT_EQ(gadget.tint, 0xFF00FF80u);
  EXPECT_EQ(gadget.position.z, 3.0f);
  EXPECT_STREQ(gadget.label, "hello");
  EXPECT_EQ(gadget.target, 4u);
  EXPECT_EQ(type->FindResourceProperty(), gadget.FindProperty("texture"));
  gadget.SetId(0);
}

}  // namespace

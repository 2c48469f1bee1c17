#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/GlobalStateFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/StringProperty.h"
#include "core/ValueType.h"

namespace {

class ClassTypeTest : public GlobalStateTest {
 protected:
  // A class attached below parent (heap: parents delete their children).
  ClassType* MakeClass(const char* name, ClassType* parent, ClassType** slot = nullptr) {
    auto* type = new ClassType(name, nullptr, slot);
    if (slot) *slot = type;
    type->SetParent(parent);
    return type;
  }
};

TEST_F(ClassTypeTest, CodesAndDepthsFollowThePathFromTheRoot) {
  ClassType* root = MakeClass("Entity", nullptr);
  ClassType* node = MakeClass("Node", root);
  ClassType* pivot = MakeClass("Pivot", node);
  ClassType* folder = MakeClass("Folder", node);
  // A chain of first children down to the ninth level.
  std::vector<ClassType*> chain = {pivot};
  for (int level = 3; level <= 9; ++level)
    chain.push_back(MakeClass(("Level" + std::to_string(level)).c_str(), chain.back()));
  struct Case {
    ClassType* type;
    uint64 code;
    int depth;
  };
  const Case cases[] = {
      {root, 0, 0},
      {node, 0x1, 8},
      {pivot, 0x101, 16},
      {folder, 0x201, 16},  // second child of Node
      {chain[1], 0x10101, 24},
      {chain[5], 0x01010101010101ull, 56},
      {chain[6], 0x0101010101010101ull, 63},  // eight levels below the root: 64 becomes 63
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->GetName());
    EXPECT_EQ(c.type->GetClassCode(), c.code);
    EXPECT_EQ(c.type->GetDepth(), c.depth);
  }
  // Beyond eight levels the code has no room left; the depth stays capped.
  LogRecorder log;
  ClassType* tooDeep = MakeClass("Level10", chain[7]);
  EXPECT_TRUE(log.Contains("does not fit the class codes"));
  EXPECT_EQ(tooDeep->GetDepth(), 63);
  EXPECT_EQ(tooDeep->GetClassCode(), chain[6]->GetClassCode());
  EXPECT_EQ(chain[7]->GetDepth(), 63);
  EXPECT_EQ(chain[7]->GetClassCode(), chain[6]->GetClassCode());
}

TEST_F(ClassTypeTest, IsAAcrossSiblingsAndAncestors) {
  ClassType* root = MakeClass("Entity", nullptr);
  ClassType* node = MakeClass("Node", root);
  ClassType* pivot = MakeClass("Pivot", node);
  ClassType* folder = MakeClass("Folder", node);
  ClassType* render = MakeClass("RenderObject", pivot);
  ClassType* sprite = MakeClass("Sprite", render);
  ClassType* resource = MakeClass("ResourceRef", root);
  struct Case {
    ClassType* type;
    ClassType* other;
    bool isA;
  };
  const Case cases[] = {
      {sprite, sprite, true},     {sprite, render, true},   {sprite, pivot, true},
      {sprite, node, true},       {sprite, root, true},     {root, root, true},
      {node, pivot, false},       {pivot, folder, false},   {folder, pivot, false},
      {sprite, folder, false},    {resource, node, false},  {node, resource, false},
      {sprite, resource, false},  {root, sprite, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type->GetName()) + " is-a " + c.other->GetName());
    EXPECT_EQ(c.type->IsA(c.other), c.isA);
  }
}

TEST_F(ClassTypeTest, ReparentingTakesTheNextChildNumber) {
  ClassType* root = MakeClass("Entity", nullptr);
  ClassType* a = MakeClass("A", root);
  ClassType* b = MakeClass("B", root);
  ClassType* c = MakeClass("C", a);
  EXPECT_EQ(c->GetClassCode(), 0x101u);

  c->SetParent(a);  // the same parent: nothing changes
  EXPECT_EQ(c->GetClassCode(), 0x101u);
  EXPECT_EQ(a->GetChildren().size(), 1u);

  MakeClass("D", b);
  c->SetParent(b);  // second child of B
  EXPECT_EQ(c->GetClassCode(), 0x202u);
  EXPECT_TRUE(a->GetChildren().empty());
  EXPECT_TRUE(c->IsA(b));
  EXPECT_FALSE(c->IsA(a));

  c->SetParent(nullptr);  // detached: code 0, depth 0
  EXPECT_EQ(c->GetClassCode(), 0u);
  EXPECT_EQ(c->GetDepth(), 0);
  EXPECT_TRUE(c->IsA(root));
  EXPECT_FALSE(c->IsA(a));
  delete c;
}

TEST_F(ClassTypeTest, TableIndexesNamesAndCategories) {
  ClassType* root = MakeClass("Entity", nullptr);
  root->SetCategory("SceneTree");
  ClassType* script = MakeClass("Script_enemy", root);
  ClassType* custom = new ClassType("custom", nullptr, nullptr);
  ClassType* lights = new ClassType("Light", nullptr, nullptr);
  lights->SetCategory("Lights");
  lights->SetParent(root);

  struct Case {
    ClassType* type;
    int index;
    const char* shortName;
    const char* category;
  };
  const Case cases[] = {
      {root, 0, "Entity", "SceneTree"},
      {script, 1, "Script", "SceneTree"},  // category inherited when attached
      {custom, -1, "custom", ""},
      {lights, 2, "Light", "Lights"},      // an own category stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->GetName());
    EXPECT_EQ(c.type->GetClassIndex(), c.index);
    EXPECT_STREQ(c.type->GetShortName(), c.shortName);
    EXPECT_EQ(c.type->GetCategory(), c.category);
    EXPECT_EQ(c.type->GetFlags(), uint32(CLASS_DEFAULT_FLAGS));
  }
  EXPECT_EQ(GetClassCount(), 3);
  EXPECT_EQ(GetClassByIndex(2), lights);
  EXPECT_EQ(GetClassByIndex(3), nullptr);
  EXPECT_EQ(GetClassByIndex(-1), nullptr);
  EXPECT_EQ(FindClass("custom"), nullptr);
  EXPECT_EQ(FindClass("script_enemy"), nullptr);  // exact case
  EXPECT_EQ(FindClass("Script_enemy"), script);
  delete custom;
  EXPECT_EQ(GetClassCount(), 3);
}

bool g_cleanupRan = false;

TEST_F(ClassTypeTest, DestroyingAParentKeepsChildrenWithoutTheFlag) {
  ClassType* rootSlot = nullptr;
  ClassType* keptSlot = nullptr;
  ClassType* deletedSlot = nullptr;
  ClassType* root = MakeClass("Entity", nullptr, &rootSlot);
  ClassType* kept = MakeClass("Kept", root, &keptSlot);
  kept->SetFlags(kept->GetFlags() & ~CLASS_DELETE_WITH_PARENT);
  ClassType* grandchild = MakeClass("KeptChild", kept);
  MakeClass("Deleted", root, &deletedSlot);
  ClassType* later = new ClassType("Later", nullptr, nullptr);
  root->SetCleanupHook([] { g_cleanupRan = true; });
  g_cleanupRan = false;

  delete root;
  EXPECT_TRUE(g_cleanupRan);
  EXPECT_EQ(rootSlot, nullptr);
  EXPECT_EQ(deletedSlot, nullptr);
  // The child without the flag is alive, detached, nameless and out of the table.
  EXPECT_EQ(keptSlot, nullptr);
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_STREQ(kept->GetName(), "");
  EXPECT_EQ(kept->GetClassIndex(), -1);
  EXPECT_TRUE(kept->GetChildren().empty());
  EXPECT_EQ(FindClass("KeptChild"), nullptr);  // its own flagged child went with it
  (void)grandchild;
  // Later classes move down and keep finding themselves by index.
  EXPECT_EQ(GetClassCount(), 1);
  EXPECT_EQ(later->GetClassIndex(), 0);
  EXPECT_EQ(GetClassByIndex(0), later);
  delete kept;
  delete later;
}

TEST_F(ClassTypeTest, AnOldDescriptorDoesNotClearANewerRegistration) {
  // A rebuilt descriptor takes the slot before the old one is deleted.
  ClassType* slot = nullptr;
  ClassType* old = MakeClass("Script_enemy", nullptr, &slot);
  ClassType* rebuilt = MakeClass("Script_enemy", nullptr, &slot);
  delete old;
  EXPECT_EQ(slot, rebuilt);
  EXPECT_EQ(FindClass("Script_enemy"), rebuilt);
}

TEST_F(ClassTypeTest, CustomClassLinksUnlinkFromEitherSide) {
  ClassType* branch = MakeClass("Branch", nullptr);
  auto* custom = new ClassType("custom", nullptr, nullptr);
  branch->LinkCustomClass(custom);
  EXPECT_EQ(branch->GetCustomClass(), custom);
  EXPECT_EQ(custom->GetOwnerClass(), branch);
  delete custom;
  EXPECT_EQ(branch->GetCustomClass(), nullptr);

  custom = new ClassType("custom", nullptr, nullptr);
  branch->LinkCustomClass(custom);
  delete branch;
  EXPECT_EQ(custom->GetOwnerClass(), nullptr);
  delete custom;
}

TEST_F(ClassTypeTest, EveryLinkedCustomClassKeepsItsOwner) {
  // Two branch files, two custom classes: linking the second must not take
  // the owner from the first (the writer would drop the first file's values).
  ClassType* branch = MakeClass("Branch", nullptr);
  auto* first = new ClassType("custom", nullptr, nullptr);
  auto* second = new ClassType("custom", nullptr, nullptr);
  branch->LinkCustomClass(first);
  branch->LinkCustomClass(second);
  EXPECT_EQ(first->GetOwnerClass(), branch);
  EXPECT_EQ(second->GetOwnerClass(), branch);
  EXPECT_EQ(branch->GetCustomClass(), second);
  delete second;
  EXPECT_EQ(branch->GetCustomClass(), first);
  EXPECT_EQ(first->GetOwnerClass(), branch);
  delete branch;
  EXPECT_EQ(first->GetOwnerClass(), nullptr);
  delete first;
}

class Widget : public Entity {
 public:
  static ClassType* ClassRecord;
  ClassType* GetClass() const override { return ClassRecord; }
};
ClassType* Widget::ClassRecord = nullptr;

Entity* CreateWidget() { return new Widget; }

TEST_F(ClassTypeTest, InstancesAreListedUntilTheyDie) {
  RegisterEntityClass();
  ClassType* widget = new ClassType("Widget", &CreateWidget, &Widget::ClassRecord);
  Widget::ClassRecord = widget;
  widget->SetParent(Entity::ClassRecord);
  auto* shared = new ClassType("Widget_shared", &CreateWidget, nullptr);
  shared->SetFlags(shared->GetFlags() | CLASS_SHARED_INSTANCES);
  shared->SetParent(widget);
  auto* sub = new ClassType("SubWidget", &CreateWidget, nullptr);
  sub->SetParent(widget);

  Entity* first = widget->CreateInstance();
  Entity* second = CreateInstanceOfClass("SubWidget");
  Entity* third = shared->CreateInstance();  // listed at Widget
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(widget->GetNumOwnInstances(), 2);
  EXPECT_EQ(shared->GetNumOwnInstances(), 0);
  EXPECT_EQ(Entity::ClassRecord->GetNumInstances(), 3);
  EXPECT_EQ(widget->GetInstance(0), first);
  EXPECT_EQ(widget->GetInstance(1), third);
  EXPECT_EQ(widget->GetInstance(2), second);
  EXPECT_EQ(widget->GetInstance(3), nullptr);

  first->Destroy();
  delete third;  // a plain delete leaves the list too
  EXPECT_EQ(widget->GetNumInstances(), 1);
  EXPECT_EQ(widget->GetInstance(0), second);
  EXPECT_TRUE(sub->RemoveInstance(second));
  EXPECT_FALSE(sub->RemoveInstance(second));
  delete second;

  EXPECT_EQ(CreateInstanceOfClass("Nothing"), nullptr);
  EXPECT_EQ(CreateInstanceOfClass("Entity"), nullptr);  // no factory
}

TEST_F(ClassTypeTest, PropertyAndMethodChains) {
  RegisterEntityClass();
  ClassType* node = MakeClass("Node", Entity::ClassRecord);
  ClassType* pivot = MakeClass("Pivot", node);
  pivot->AddProperty("label:some hint", new StringProperty);
  pivot->AddProperty("title", new StringProperty);
  pivot->AddMethod("Spin(float)", {}, FUNCTION_METHOD);
  node->AddMethod("Hide()", {}, FUNCTION_METHOD);

  EXPECT_EQ(pivot->GetNumProperties(), 3);
  EXPECT_STREQ(pivot->GetProperty(0)->GetName(), "name");  // the root's first
  EXPECT_STREQ(pivot->GetProperty(1)->GetName(), "label");
  EXPECT_STREQ(pivot->GetProperty(1)->GetHint(), "some hint");
  EXPECT_EQ(pivot->GetProperty(1)->GetOwner(), pivot);
  EXPECT_EQ(pivot->GetProperty(3), nullptr);
  EXPECT_EQ(pivot->FindProperty("name"), Entity::ClassRecord->GetProperty(0));
  EXPECT_EQ(node->FindProperty("label"), nullptr);
  EXPECT_EQ(pivot->GetValueWords(), 2);

  Property* removed = pivot->RemoveProperty("label");
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(pivot->GetValueWords(), 1);
  EXPECT_STREQ(pivot->GetProperty(1)->GetName(), "title");
  delete removed;

  EXPECT_EQ(pivot->GetNumMethods(), 6);  // Entity's four, then Node's, then Pivot's
  EXPECT_STREQ(pivot->GetMethod(4)->GetName(), "Hide");
  EXPECT_STREQ(pivot->GetMethod(5)->GetName(), "Spin");
  EXPECT_EQ(pivot->FindMethod("Hide", false), nullptr);
  EXPECT_NE(pivot->FindMethod("Hide", true), nullptr);
  EXPECT_EQ(pivot->FindMethod("Spin", false)->GetFlags(), 66u);

  // A null name finds nothing.
  EXPECT_EQ(pivot->FindProperty(nullptr), nullptr);
  EXPECT_EQ(pivot->RemoveProperty(nullptr), nullptr);
  EXPECT_EQ(pivot->FindMethod(nullptr, true), nullptr);
}

// Methods of a block sit among methods added one by one in addition order;
// deleting and destroying free both kinds (a leak or a double free shows
// under the sanitizer or memcheck build).
TEST_F(ClassTypeTest, ScriptMethodsMadeInABlockKeepTheirPlaces) {
  ClassType* pivot = MakeClass("Pivot", nullptr);
  pivot->AddMethod("Spin(float)", {}, FUNCTION_METHOD);
  const int codeIndexes[] = {7, -1, 40};
  ScriptFunction* block = pivot->AddScriptMethods(codeIndexes);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 3; ++i) block[i].ParseName("step" + std::to_string(i));
  pivot->AddMethod("Hide()", {}, FUNCTION_METHOD);
  EXPECT_EQ(pivot->AddScriptMethods({}), nullptr);

  std::vector<std::string> names;
  for (const ScriptFunction* method : pivot->GetOwnMethods()) names.push_back(method->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Spin", "step0", "step1", "step2", "Hide"}));
  EXPECT_EQ(pivot->GetOwnMethods()[1], &block[0]);
  EXPECT_EQ(pivot->GetOwnMethods()[2]->GetCodeIndex(), -1);
  EXPECT_EQ(pivot->GetOwnMethods()[3]->GetCodeIndex(), 40);
  EXPECT_EQ(pivot->GetOwnMethods()[3]->GetOwner(), pivot);

  uint32 version = ClassType::GetMethodTableVersion();
  pivot->DeleteMethods();
  EXPECT_TRUE(pivot->GetOwnMethods().empty());
  EXPECT_NE(ClassType::GetMethodTableVersion(), version);
  // A second block after the first was freed, left to the class's destruction.
  const int more[] = {3};
  ASSERT_NE(pivot->AddScriptMethods(more), nullptr);
  pivot->AddMethod("Show()", {}, FUNCTION_METHOD);
  EXPECT_EQ(pivot->GetOwnMethods().size(), 2u);
}

// Properties of a block are made for their value types, sit among properties
// added one by one, stay when asked to be removed (they can't be deleted
// alone), and are destroyed with the class's properties whether added or not
// (a leak or a double free shows under the sanitizer or memcheck build).
TEST_F(ClassTypeTest, PropertiesMadeInABlockForValueTypes) {
  ClassType* pivot = MakeClass("Pivot", nullptr);
  pivot->AddProperty("title", new StringProperty);
  const int valueTypes[] = {VT_INT, VT_VOID, VT_STRING, VT_FLOAT3, VT_ENTITY_OF_CLASS + 2, VT_QUATERNION};
  std::vector<Property*> made;
  pivot->MakePropertiesForValueTypes(valueTypes, made);
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made[1], nullptr);
  const char* names[] = {"count", "", "label", "at", "target", "turn"};
  for (size_t i = 0; i < made.size(); ++i) {
    if (!made[i]) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(made[i]) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    EXPECT_EQ(made[i]->GetValueType(), valueTypes[i]) << i;
    // The last one is made and never added: the class still destroys it.
    if (i + 1 == made.size()) continue;
    made[i]->Init(names[i], "", {}, {});
    pivot->AddPropertyObject(made[i]);
  }
  pivot->AddProperty("note", new StringProperty);

  std::vector<std::string> own;
  for (const Property* property : pivot->GetOwnProperties()) own.push_back(property->GetName());
  EXPECT_EQ(own, (std::vector<std::string>{"title", "count", "label", "at", "target", "note"}));
  EXPECT_EQ(pivot->RemoveProperty("label"), nullptr);
  EXPECT_EQ(pivot->FindProperty("label"), made[2]);
  Property* note = pivot->RemoveProperty("note");
  ASSERT_NE(note, nullptr);
  delete note;

  pivot->DeleteProperties();
  EXPECT_TRUE(pivot->GetOwnProperties().empty());
  EXPECT_EQ(pivot->GetValueWords(), 0);
  // A second block, left to the class's destruction.
  pivot->MakePropertiesForValueTypes(valueTypes, made);
  made[0]->Init("count", "", {}, {});
  pivot->AddPropertyObject(made[0]);
  EXPECT_EQ(pivot->GetValueWords(), 1);
}

TEST_F(ClassTypeTest, PropertiesMadeFromTypeCodes) {
  ClassType* pivot = MakeClass("Pivot", nullptr);
  Property* opacity = pivot->AddPropertyOfType("opacity:0.0,1.0,,0.001", PT_FLOAT);
  ASSERT_NE(opacity, nullptr);
  EXPECT_EQ(opacity->GetType(), PT_FLOAT);
  EXPECT_STREQ(opacity->GetName(), "opacity");
  EXPECT_STREQ(opacity->GetHint(), "0.0,1.0,,0.001");
  EXPECT_EQ(opacity->GetOwner(), pivot);
  ASSERT_NE(pivot->AddPropertyOfType("position", PT_VECTOR3F), nullptr);
  EXPECT_EQ(pivot->GetValueWords(), 4);
  // Codes without a property class add nothing.
  EXPECT_EQ(pivot->AddPropertyOfType("cells", PT_VECTOR3I), nullptr);
  EXPECT_EQ(pivot->AddPropertyOfType("link", PT_VREF), nullptr);
  EXPECT_EQ(pivot->AddPropertyOfType("odd", 99), nullptr);
  EXPECT_EQ(pivot->GetOwnProperties().size(), 2u);
}

}  // namespace

// Objects and entities of the built-in function library: lookups by id, by
// class and by script name, and object addresses as script integers that are
// never dereferenced.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <new>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "script/LibraryFixture.h"

namespace {

// An empty Entity subclass, used as an ordinary object with no behaviour of its own.
class Widget : public Entity {};

// The factory given to the runtime class records below, so CreateInstance of either record returns
// a Widget.
Entity* CreateWidget() { return new Widget; }

class ScriptFunctionsObjectsTest : public LibraryTest {
 protected:
  // Gives the widget the given number in id system 0; the caller owns the returned object.
  static Widget* MakeWidget(uint32 number) {
    auto* widget = new Widget;
    widget->SetId(MakeObjectId(0, number));
    return widget;
  }
};

TEST_F(ScriptFunctionsObjectsTest, AHandedOutAddressGivesItsObjectBackWhileItLives) {
  std::unique_ptr<Widget> widget(MakeWidget(5));
  // A live id yields a nonzero integer that maps back to the same id, and asking again yields the
  // same integer. Id 0 and an unknown id yield 0.
  int32 address = Call("GetPointerFromObject", widget->GetId());
  EXPECT_NE(address, 0);
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), widget->GetId());
  // Asking again hands out the same integer.
  EXPECT_EQ(Call("GetPointerFromObject", widget->GetId()), address);
  EXPECT_EQ(Call("GetPointerFromObject", ObjectId(0)), 0);
  EXPECT_EQ(Call("GetPointerFromObject", MakeObjectId(0, 77)), 0);

  // Once the widget is deleted, its integer maps to id 0.
  widget.reset();
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), 0u);
}

TEST_F(ScriptFunctionsObjectsTest, ForgedIntegersNameNoObject) {
  std::unique_ptr<Widget> widget(MakeWidget(5));
  int32 address = Call("GetPointerFromObject", widget->GetId());
  // Integers never handed out, including ones inside the object, are never read as pointers.
  const int32 forged[] = {0, 1, -1, address + 8, address - 8, address ^ 0x100000, INT_MIN, INT_MAX,
                          0x12345678};
  // Every forged value maps to 0, while the genuine integer still maps back to the widget.
  for (int32 integer : forged) EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", integer), 0u) << integer;
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), widget->GetId());
}

TEST_F(ScriptFunctionsObjectsTest, AnAddressReusedByANewObjectNamesNeitherUntilHandedOutAgain) {
  // Both widgets are built in this one buffer, so the second object has exactly the first one's
  // address.
  alignas(Widget) unsigned char storage[sizeof(Widget)];
  auto* first = new (storage) Widget;
  first->SetId(MakeObjectId(0, 5));
  int32 address = Call("GetPointerFromObject", first->GetId());
  first->~Widget();

  auto* second = new (storage) Widget;  // the same address, another object
  second->SetId(MakeObjectId(0, 6));
  // Same address, but until that address is handed out for the new object, the old integer names
  // nothing.
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), 0u);
  // Once the new object's address is handed out, the integer names it.
  EXPECT_EQ(Call("GetPointerFromObject", second->GetId()), address);
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), second->GetId());
  // Destroying the second object makes the integer name nothing once more.
  second->~Widget();
  EXPECT_EQ(Call<ObjectId>("GetObjectFromPointer", address), 0u);
}

TEST_F(ScriptFunctionsObjectsTest, ObjectsById) {
  std::unique_ptr<Widget> widget(MakeWidget(9));
  // A live id looks up to itself, and an unassigned number (10) or id 0 gives 0.
  EXPECT_EQ(Call<ObjectId>("GetObjectFromID", widget->GetId()), widget->GetId());
  EXPECT_EQ(Call<ObjectId>("GetObjectFromID", MakeObjectId(0, 9, 3)), widget->GetId());  // the suffix is ignored
  EXPECT_EQ(Call<ObjectId>("GetObjectFromID", MakeObjectId(0, 10)), 0u);
  EXPECT_EQ(Call<ObjectId>("GetObjectFromID", ObjectId(0)), 0u);
  // IsEntityValid is true only for the live widget, and false again after it is deleted.
  EXPECT_TRUE(Call<bool>("IsEntityValid", widget->GetId()));
  EXPECT_FALSE(Call<bool>("IsEntityValid", MakeObjectId(0, 10)));
  EXPECT_FALSE(Call<bool>("IsEntityValid", ObjectId(0)));
  ObjectId gone = widget->GetId();
  widget.reset();
  EXPECT_FALSE(Call<bool>("IsEntityValid", gone));
}

TEST_F(ScriptFunctionsObjectsTest, EntitiesOfAClassCountOwnInstancesAndIndexSubclassesToo) {
  // Runtime class records: base derives from Entity's record and derived from base, and both
  // create Widgets.
  auto* base = new ClassType("LibraryBase", &CreateWidget, nullptr);
  base->SetParent(Entity::ClassRecord);
  auto* derived = new ClassType("LibraryDerived", &CreateWidget, nullptr);
  derived->SetParent(base);
  std::unique_ptr<Entity> first(derived->CreateInstance());
  std::unique_ptr<Entity> second(derived->CreateInstance());
  first->SetId(MakeObjectId(0, 21));
  second->SetId(MakeObjectId(0, 22));

  // The count covers only instances created through that class, so base reports 0 and derived
  // reports 2. GetEntity on base also indexes subclass instances: 0 gives first, 1 gives second,
  // and 2 or -1 give 0.
  EXPECT_EQ(Call("GetNumEntities", base->GetClassIndex()), 0);
  EXPECT_EQ(Call("GetNumEntities", derived->GetClassIndex()), 2);
  EXPECT_EQ(Call<ObjectId>("GetEntity", base->GetClassIndex(), 0), first->GetId());
  EXPECT_EQ(Call<ObjectId>("GetEntity", base->GetClassIndex(), 1), second->GetId());
  EXPECT_EQ(Call<ObjectId>("GetEntity", base->GetClassIndex(), 2), 0u);
  EXPECT_EQ(Call<ObjectId>("GetEntity", base->GetClassIndex(), -1), 0u);
  // Class indexes outside the known range give 0 for both count and lookup.
  EXPECT_EQ(Call("GetNumEntities", -1), 0);
  EXPECT_EQ(Call("GetNumEntities", 100000), 0);
  EXPECT_EQ(Call<ObjectId>("GetEntity", 100000, 0), 0u);
}

TEST_F(ScriptFunctionsObjectsTest, FindScriptTakesTheFirstScriptOfTheNameWithoutRegardToCase) {
  // Four Script entities with ids 50 to 53. The first gets no program, and the rest get programs
  // from these files.
  const char* files[] = {nullptr, "scripts/Lamp.script", "x/Door.script", "y/door.script"};
  std::vector<std::unique_ptr<Entity>> nodes;
  for (const char* file : files) {
    Entity* node = Script::ClassRecord->CreateInstance();
    node->SetId(MakeObjectId(0, uint32(50 + nodes.size())));
    if (file) static_cast<Script*>(node)->SetProgram(NewProgram(file).get(), 0);
    nodes.emplace_back(node);
  }
  // Matching ignores case and compares only the name, without folder or ".script". "DOOR"
  // therefore matches both door scripts and returns nodes[2], while the full "Door.script" matches
  // none.
  EXPECT_EQ(Call<ObjectId>("FindScript", "DOOR"), nodes[2]->GetId());
  EXPECT_EQ(Call<ObjectId>("FindScript", "lamp"), nodes[1]->GetId());
  EXPECT_EQ(Call<ObjectId>("FindScript", "Door.script"), 0u);
  EXPECT_EQ(Call<ObjectId>("FindScript", ""), 0u);  // the node without a program is skipped
  EXPECT_EQ(Call<ObjectId>("FindScript", "missing"), 0u);
}

}  // namespace

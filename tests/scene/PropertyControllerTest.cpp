#include "SignalFixture.h"
#include "core/Property.h"
#include "scene/PropertyController.h"

namespace {

class PropertyControllerTest : public SignalTest {
 protected:
  PropertyController* MakeController(Node* parent, const char* name, const char* value) {
    auto* controller = Make<PropertyController>("controller", parent);
    controller->SetPropertyName(name);
    controller->SetValueText(value);
    return controller;
  }
};

int g_posChanges = 0;
void CountPosChange(Entity*, const void*, const void*) { ++g_posChanges; }

TEST_F(PropertyControllerTest, ASignalSetsTheParentsPropertyFromTextAndItsListenersRun) {
  Pivot::PosProperty->AddChangeCallback(nullptr, &CountPosChange, 0);
  g_posChanges = 0;
  Pivot* lamp = Make("lamp");
  PropertyController* controller = MakeController(lamp, "pos", "1.5,2.000000,-3");
  EXPECT_EQ(controller->GetNumInputs(), 1);
  EXPECT_STREQ(controller->GetInputName(0), "assign");

  Send(MakeListener("trigger"), controller, 0, 0.0f);  // the value is not used
  EXPECT_EQ(lamp->GetPos(), float3(1.5f, 2.0f, -3.0f));
  EXPECT_EQ(g_posChanges, 1);

  Send(MakeListener("again"), controller, 3, 7.0f);  // any pin
  EXPECT_EQ(g_posChanges, 1);                         // unchanged value: no listener call
}

TEST_F(PropertyControllerTest, RenamingThePropertyTakesEffectAtTheNextSignal) {
  Pivot* lamp = Make("lamp");
  PropertyController* controller = MakeController(lamp, "pos", "1,1,1");
  SignalListener* trigger = MakeListener("trigger");
  Send(trigger, controller);
  controller->FindProperty("propertyname")->SetFromText(controller, "scale");
  controller->FindProperty("propertyvalue")->SetFromText(controller, "2.5");
  Send(trigger, controller);
  EXPECT_EQ(lamp->GetPos(), float3(1, 1, 1));
  EXPECT_EQ(lamp->GetScale(), 2.5f);
}

TEST_F(PropertyControllerTest, WithoutParentOrAMatchingPropertyNothingHappens) {
  const struct {
    const char* name;
    bool attached;
  } cases[] = {{"pos", false}, {"Pos", true}, {"nosuchproperty", true}, {"", true}};
  for (const auto& row : cases) {
    Pivot* lamp = Make("lamp");
    PropertyController* controller = MakeController(lamp, row.name, "4,4,4");
    if (!row.attached) controller->Detach();
    ASSERT_NE(controller->GetId(), 0u);
    Send(MakeListener("trigger"), controller);
    EXPECT_EQ(lamp->GetPos(), float3()) << row.name;
    if (!row.attached) controller->Destroy();
  }
}

TEST_F(PropertyControllerTest, AListenerThatDestroysTheControllerDoesNotBreakTheAssignment) {
  Pivot* lamp = Make("lamp");
  PropertyController* controller = MakeController(lamp, "pos", "5,6,7");
  static PropertyController* s_victim;
  s_victim = controller;
  Pivot::PosProperty->AddChangeCallback(
      nullptr, [](Entity*, const void*, const void*) {
        if (s_victim) std::exchange(s_victim, nullptr)->Destroy();
      },
      0);
  Send(MakeListener("trigger"), controller);
  EXPECT_EQ(lamp->GetPos(), float3(5, 6, 7));
  EXPECT_EQ(lamp->GetFirstChild(), nullptr);
}

}  // namespace

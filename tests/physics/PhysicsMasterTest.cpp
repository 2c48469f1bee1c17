// The physics master's data: properties, the global master, the spaces of
// the world, its lists, its handlers and pins, and physics' services in
// collision's seam.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "collision/spaces/CollisionSpace.h"
#include "collision/PhysicsSeam.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/Signal.h"
#include "physics/PhysicsClasses.h"
#include "physics/joints/ContactJoint.h"
#include "scene/NamedEvents.h"

namespace {

// A bare collision space whose constructor sets its space number, the number that FindSpace and
// the seam look spaces up by. Render returns 0 and draws nothing.
class Space : public CollisionSpace {
 public:
  explicit Space(int number) { SetSpaceNum(number); }
  int Render() override { return 0; }
};

// Records the debug text the master draws.
class TextRecorder : public FakeRenderServices {
 public:
  // Each call is kept as "x,y text" with the coordinates truncated to ints, with its colour in a
  // parallel list, so a test can compare the whole draw list at once.
  void DrawDebugText(float x, float y, const char* text, uint32 colour) override {
    texts.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + text);
    colours.push_back(colour);
  }
  std::vector<std::string> texts;
  std::vector<uint32> colours;
};

// Reads a property by name through its typed accessor. A missing property fails the test but lets
// it go on, returning a default-constructed T.
template <typename T>
T Read(Entity* object, const char* name) {
  Property* property = object->FindProperty(name);
  EXPECT_NE(property, nullptr) << name;
  return property ? property->ReadValueAs<T>(object) : T();
}

// ASSERT here returns only from this void helper, not from the calling test, so the caller goes on
// after a missing property.
template <typename T>
void Write(Entity* object, const char* name, T value) {
  Property* property = object->FindProperty(name);
  ASSERT_NE(property, nullptr) << name;
  property->WriteValueAs<T>(object, value);
}

}  // namespace

class PhysicsMasterTest : public PhysicsFixture {};

TEST_F(PhysicsMasterTest, PropertiesStartAtTheirDefaults) {
  PhysicsMaster* master = MakeMaster();
  EXPECT_FLOAT_EQ(Read<float>(master, "timestep"), 0.01f);
  EXPECT_FLOAT_EQ(Read<float>(master, "slowmotion"), 1.0f);
  EXPECT_FLOAT_EQ(Read<float>(master, "gravity"), 10.0f);
  EXPECT_FLOAT_EQ(Read<float>(master, "damping"), 0.002f);
  EXPECT_FLOAT_EQ(Read<float>(master, "angulardamping"), 0.002f);
  EXPECT_EQ(Read<int32>(master, "iterations"), 5);
  EXPECT_EQ(Read<int32>(master, "method"), PHYSICS_LCP);
  EXPECT_EQ(Read<int32>(master, "frictionmodel"), FRICTION_ADVANCED_CONE);
  EXPECT_FLOAT_EQ(Read<float>(master, "erp"), 0.2f);
  EXPECT_FLOAT_EQ(Read<float>(master, "cfm"), 0.00001f);
  EXPECT_FLOAT_EQ(Read<float>(master, "idlethreshold"), 0.001f);
  // The square of the idle threshold is kept alongside it: 0.001 squared is 1e-6.
  EXPECT_FLOAT_EQ(master->GetIdleThresholdSquared(), 0.000001f);
  EXPECT_FLOAT_EQ(Read<float>(master, "contactmaxvel"), 10.0f);
  EXPECT_FLOAT_EQ(Read<float>(master, "contactmindepth"), 0.01f);
  EXPECT_STREQ(Read<const char*>(master, "contact_db"), "");
  EXPECT_EQ(PhysicsMaster::ClassRecord->GetCategory(), "Physics");
}

TEST_F(PhysicsMasterTest, SettersKeepTheirRules) {
  PhysicsMaster* master = MakeMaster();
  Write(master, "slowmotion", 0.5f);
  // A slow-motion factor below 1 is refused and the default 1 stays; 2 is taken as given.
  EXPECT_EQ(master->GetSlowMotion(), 1.0f);
  Write(master, "slowmotion", 2.0f);
  EXPECT_EQ(master->GetSlowMotion(), 2.0f);
  Write(master, "idlethreshold", 0.002f);
  EXPECT_FLOAT_EQ(Read<float>(master, "idlethreshold"), 0.002f);
  // Setting the threshold refreshes its square: 0.002 squared is 4e-6.
  EXPECT_FLOAT_EQ(master->GetIdleThresholdSquared(), 0.000004f);
  Write(master, "timestep", -1.0f);  // stored as given: the step refuses it
  EXPECT_EQ(master->GetTimeStep(), -1.0f);
}

// The first master constructed is the global one until it dies.
TEST_F(PhysicsMasterTest, TheFirstMasterIsTheGlobalOne) {
  EXPECT_EQ(GetGlobalPhysicsMaster(), nullptr);
  PhysicsMaster* first = MakeMaster();
  PhysicsMaster* second = MakeMaster();
  EXPECT_EQ(GetGlobalPhysicsMaster(), first);
  first->Destroy();
  // The destroyed master leaves made so that TearDown does not destroy it twice. With first gone
  // the global slot stays empty, though second still lives, until a new master is made.
  made.erase(made.begin());
  EXPECT_EQ(GetGlobalPhysicsMaster(), nullptr);
  PhysicsMaster* third = MakeMaster();
  EXPECT_EQ(GetGlobalPhysicsMaster(), third);
  (void)second;
}

// The spaces of the world: the named one and the space siblings after it,
// up to the first sibling that is not a space.
TEST_F(PhysicsMasterTest, FindSpaceWalksTheSpacesAfterTheNamedOne) {
  PhysicsMaster* master = MakeMaster();
  auto* root = Keep(new Node);
  auto* before = new Space(1);
  auto* first = new Space(0);
  auto* second = new Space(1);
  auto* third = new Space(1);
  auto* stop = new Node;
  auto* beyond = new Space(4);
  // Below root the order is before, first, second, third, stop, beyond. The walk starts at first,
  // so before is never seen, and stop ends it ahead of beyond.
  for (Node* node : std::vector<Node*>{before, first, second, third, stop, beyond}) node->AttachAsLastChild(root);
  EXPECT_EQ(master->FindSpace(0), nullptr) << "no spaces without collisionspace";
  master->SetCollisionSpaceId(first->GetId());
  EXPECT_EQ(master->FindSpace(0), first);
  EXPECT_EQ(master->FindSpace(1), second);
  // Number 4 belongs only to beyond, which lies past the non-space stop.
  EXPECT_EQ(master->FindSpace(4), nullptr);
  EXPECT_EQ(master->GetFirstSpace(), first);

  // Deleting the named space clears the reference.
  first->Destroy();
  // Destroying the named space resets the id to 0, and then no space is found at all.
  EXPECT_EQ(master->GetCollisionSpaceId(), 0u);
  EXPECT_EQ(master->FindSpace(1), nullptr);
}

TEST_F(PhysicsMasterTest, BodiesLinkAtTheHeadOfTheList) {
  PhysicsMaster* master = MakeMaster();
  RigidBody* a = MakeBody();
  RigidBody* b = MakeBody();
  RigidBody* c = MakeBody();
  for (RigidBody* body : {a, b, c}) body->SetMaster(master);
  EXPECT_EQ(master->GetBodyCount(), 3);
  // Each new body goes to the head, so the list runs c, b, a; removing b links c straight to a.
  EXPECT_EQ(master->GetFirstBody(), c);
  master->RemoveBody(b);
  EXPECT_EQ(master->GetBodyCount(), 2);
  EXPECT_EQ(c->GetNextBody(), a);
  master->RemoveBody(b);  // not in the list: nothing
  EXPECT_EQ(master->GetBodyCount(), 2);
  // A body joining another master leaves the first.
  PhysicsMaster* other = MakeMaster();
  a->SetMaster(other);
  EXPECT_EQ(master->GetBodyCount(), 1);
  EXPECT_EQ(other->GetBodyCount(), 1);
}

// The bodies and joints outlive their master and leave its lists; the pool's
// joints, deleted with the last master, leave their bodies first.
TEST_F(PhysicsMasterTest, DestroyingTheMasterEmptiesItsLists) {
  // Made with new rather than Keep, since the test destroys it itself and TearDown must not.
  PhysicsMaster* master = new PhysicsMaster;
  RigidBody* body = MakeBody();
  body->SetMaster(master);
  // A pooled contact joint and a standing one both attach to the body; after the master dies only
  // the standing one is left in the body's joint list.
  TakeContactJoint(master)->Attach(body, nullptr);
  auto* standing = new ContactJoint;
  standing->Attach(body, nullptr);
  EXPECT_EQ(master->GetJointCount(), 2);
  master->Destroy();
  EXPECT_EQ(body->GetMaster(), nullptr);
  EXPECT_EQ(standing->GetMaster(), nullptr);
  ASSERT_NE(body->GetFirstJointNode(), nullptr);
  EXPECT_EQ(body->GetFirstJointNode()->joint, standing);
  EXPECT_EQ(body->GetFirstJointNode()->next, nullptr);
  delete standing;
  // Deleting the standing joint takes it out of the body's list.
  EXPECT_EQ(body->GetFirstJointNode(), nullptr);
}

TEST_F(PhysicsMasterTest, TheStepEventAsksForAStep) {
  PhysicsMaster* master = MakeMaster();
  EXPECT_FALSE(master->IsStepRequested());
  // The event only flags a request on the master.
  SendEvent("step", nullptr, false);
  EXPECT_TRUE(master->IsStepRequested());
}

TEST_F(PhysicsMasterTest, StartAndStopPinsActOnTheGlobalMaster) {
  PhysicsMaster* global = MakeMaster();
  PhysicsMaster* other = MakeMaster();
  Signal signal;
  // Sent to other, a target id with bit 28 set turns the global master off while other keeps LCP;
  // the bare id then turns the global master back on.
  signal.target = ObjectRef::FromId(other->GetId() | (ObjectId(1) << 28));
  other->ReceiveSignal(signal);
  EXPECT_EQ(global->GetMethod(), PHYSICS_OFF);
  EXPECT_EQ(other->GetMethod(), PHYSICS_LCP);
  signal.target = ObjectRef::FromId(other->GetId());
  other->ReceiveSignal(signal);
  EXPECT_EQ(global->GetMethod(), PHYSICS_LCP);
}

TEST_F(PhysicsMasterTest, TheGizmoShowsPairChecksAndContacts) {
  TextRecorder text;
  SetRenderServices(&text);
  PhysicsMaster* master = MakeMaster();
  // With the gizmo flag cleared, Render draws no text.
  master->SetRenderFlags(master->GetRenderFlags() & ~RENDER_GIZMO);
  master->Render();
  EXPECT_TRUE(text.texts.empty());
  master->SetRenderFlags(master->GetRenderFlags() | RENDER_GIZMO);
  // Twelve pair checks and two pooled contacts give two lines ten pixels apart, the first of them
  // in the master's colour.
  SetPairCheckCount(12);
  TakeContactJoint(master);
  TakeContactJoint(master);
  master->Render();
  EXPECT_EQ(text.texts, (std::vector<std::string>{"10,10 aabb overlaps: 12", "10,20 contacts: 2"}));
  EXPECT_EQ(text.colours[0], master->GetColorARGB());
  // The fixture's recorder goes back in, since text dies at the end of this test.
  SetRenderServices(&render);
}

// Physics fills collision's seam: volumes find the master's spaces, and
// bodies hear of their volumes.
TEST_F(PhysicsMasterTest, PhysicsFillsTheCollisionSeam) {
  PhysicsServices& services = GetPhysicsServices();
  // The seam reports a master only once one has been made.
  EXPECT_FALSE(services.HasMaster());
  PhysicsMaster* master = MakeMaster();
  EXPECT_TRUE(services.HasMaster());
  auto* space = Keep(new Space(2));
  master->SetCollisionSpaceId(space->GetId());
  EXPECT_EQ(services.FindSpace(2), space);
  RigidBody* body = MakeBody();
  EXPECT_EQ(services.GetBodyEntity(body), body);
  // Marking mass dirty through the seam sets the body's stale flag.
  services.MarkMassDirty(body);
  EXPECT_TRUE(body->IsMassStale());
  EXPECT_EQ(services.GetStepNumber(), 0);
  // The step number starts at 0 and grows by one per advance.
  AdvancePhysicsStepNumber();
  EXPECT_EQ(services.GetStepNumber(), 1);
}

TEST_F(PhysicsMasterTest, RegistrationPutsPhysicsAfterCollision) {
  // Global state is reset so that registration runs from scratch here, after the one SetUp did.
  ResetGlobalState();
  {
    LogRecorder log;
    EXPECT_EQ(RegisterPhysicsClasses(), 20);
    EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0].text;
  }
  int volume = CollisionVolume::ClassRecord->GetClassIndex();
  int body = RigidBody::ClassRecord->GetClassIndex();
  int master = PhysicsMaster::ClassRecord->GetClassIndex();
  // The class indices show the order: volume, then body, then master.
  EXPECT_LT(volume, body);
  EXPECT_LT(body, master);
  EXPECT_EQ(RigidBody::ClassRecord->GetCategory(), "Physics");
}

// A table name that names no file gives an empty table, so every lookup
// fails and the defaults apply; "" clears the table.
TEST_F(PhysicsMasterTest, TablesLoadByNameAndClearWithAnEmptyName) {
  PhysicsMaster* master = MakeMaster();
  // A name that opens no file still gives a table, and the name is kept.
  Write<const char*>(master, "contact_db", "no_such_contacts.db");
  ASSERT_NE(master->GetContactDb(), nullptr);
  EXPECT_STRNE(Read<const char*>(master, "contact_db"), "");
  // An empty name drops the table.
  Write<const char*>(master, "contact_db", "");
  EXPECT_EQ(master->GetContactDb(), nullptr);
  Write<const char*>(master, "material_db", "no_such_materials.db");
  // The material table follows the same rule.
  EXPECT_NE(master->GetMaterialDb(), nullptr);
}

// The near callback: which pairs collide and get joints or events, the
// surface values from the tables, the friction models, surface speed, the
// "collision" event of a falling sphere, the area of a box lying flat, the
// gizmo points, and a thousand spheres on a plane.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "collision/shapes/CollisionBox.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "core/FileSystem.h"
#include "physics/NearCallback.h"
#include "resources/DataBaseFile.h"
#include "physics/joints/ContactJoint.h"

namespace {

// A joint of another kind than contact, holding two bodies together.
class HoldJoint : public Joint {
 public:
  void GetConstraintInfo(ConstraintInfo& info) override { info = {}; }
  void GetConstraintRows(const ConstraintRows&) override {}
  int GetJointType() const override { return JOINT_BALL; }
};

class PointRecorder : public FakeRenderServices {
 public:
  void AddAnnotationPoint(const float3& point, uint32 colour, float seconds) override {
    points.push_back(point);
    colours.push_back(colour);
    times.push_back(seconds);
  }
  std::vector<float3> points;
  std::vector<uint32> colours;
  std::vector<float> times;
};

// A table with eight fields (two int keys, then floats), keyed by the two
// material ids below 4. Each row: material A, material B, then fields 2 to 7.
std::string ContactTable(const std::vector<std::vector<std::string>>& rows, const char* field2Type = "float") {
  std::string text = "fields = 8\n";
  const char* types[8] = {"int", "int", field2Type, "float", "float", "float", "float", "float"};
  for (int i = 0; i < 8; ++i) {
    text += "field" + std::to_string(i + 1) + "_name = \"f" + std::to_string(i) + "\"\n";
    text += "field" + std::to_string(i + 1) + "_type = \"" + types[i] + "\"\n";
  }
  text += "keys = 2\nkey1 = 1\nkey2 = 2\nkey1_max = 4\nkey2_max = 4\nkey_symmetry = false\n";
  text += "records = " + std::to_string(rows.size()) + "\n";
  for (const auto& row : rows) {
    text += "record\n";
    for (size_t f = 0; f < row.size(); ++f) text += "f" + std::to_string(f) + " = " + row[f] + "\n";
    text += "end\n";
  }
  return text;
}

// One key (the material id), friction in field 2.
std::string MaterialTable(const std::vector<std::pair<int, std::string>>& rows) {
  std::string text = "fields = 3\n";
  const char* types[3] = {"int", "int", "float"};
  for (int i = 0; i < 3; ++i) {
    text += "field" + std::to_string(i + 1) + "_name = \"f" + std::to_string(i) + "\"\n";
    text += "field" + std::to_string(i + 1) + "_type = \"" + types[i] + "\"\n";
  }
  text += "keys = 1\nkey1 = 1\nkey1_max = 8\nkey_symmetry = false\n";
  text += "records = " + std::to_string(rows.size()) + "\n";
  for (const auto& [material, friction] : rows)
    text += "record\nf0 = " + std::to_string(material) + "\nf1 = 0\nf2 = " + friction + "\nend\n";
  return text;
}

}  // namespace

class NearCallbackTest : public StepFixture {
 protected:
  void SetUp() override {
    StepFixture::SetUp();
    MakeHashSpace();
    fileSystem = FileSystem::Create();
    fileSystem->SetBasePath(temp.Path("").c_str());
  }
  void TearDown() override {
    StepFixture::TearDown();
    delete fileSystem;
  }
  RigidBody* BodyOf(CollisionVolume* volume) { return volume->GetBody(); }
  std::string Load(const char* name, const std::string& text) {
    temp.Write(name, text);
    return temp.Path(name);
  }
  TempFolder temp;
  FileSystem* fileSystem = nullptr;
};

TEST_F(NearCallbackTest, PairsCollideByBodiesJointsAndFlags) {
  struct Case {
    const char* name;
    bool bodyA, bodyB, sameBody, jointed;
    uint32 flagsA, flagsB;
    bool joints;
    const char* worldEvents;   // the master's witness
    const char* volumeEvents;  // the witness both volumes name
  } cases[] = {
      {"two bodies", true, true, false, false, COLL_DEFAULT_FLAGS, COLL_DEFAULT_FLAGS, true, "collision,", "collision,"},
      {"one body", true, false, true, false, COLL_DEFAULT_FLAGS, COLL_DEFAULT_FLAGS, false, "", ""},
      {"jointed", true, true, false, true, COLL_DEFAULT_FLAGS, COLL_DEFAULT_FLAGS, false, "", ""},
      {"body-less", false, false, false, false, COLL_DEFAULT_FLAGS, COLL_DEFAULT_FLAGS, false, "", ""},
      {"probe", false, false, false, false, COLL_SOLID | COLL_PROBE, COLL_SOLID, false, "", "probe,"},
      {"trigger probe", true, true, false, false, COLL_TRIGGER | COLL_PROBE, COLL_TRIGGER, false, "", "trig,trig,probe,"},
      {"solid trigger", true, true, false, false, COLL_SOLID | COLL_TRIGGER, COLL_SOLID | COLL_TRIGGER, true,
       "collision,", "trig,trig,collision,"},
      {"logical", true, true, false, false, COLL_SOLID | COLL_LOGICAL, COLL_SOLID, false, "collision,", "collision,"},
      {"physical", true, true, false, false, COLL_PHYSICAL | COLL_AREA, COLL_PHYSICAL | COLL_AREA, true, "collision,",
       "collision,"},
      {"area only", true, true, false, false, COLL_AREA, COLL_AREA, false, "collision,", "collision,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeHashSpace();  // each case in a space of its own
    Recorder* world = MakeRecorder();
    Recorder* witness = MakeRecorder();
    master->SetWitnessId(world->GetId());
    CollisionVolume* a = Sphere({0, 0, 0}, 1.0f, c.bodyA, c.flagsA);
    CollisionVolume* b = Sphere({1.5f, 0, 0}, 1.0f, c.bodyB, c.flagsB);
    if (c.sameBody) b->AttachAsLastChild(BodyOf(a));
    a->SetWitnessId(witness->GetId());
    b->SetWitnessId(witness->GetId());
    HoldJoint* hold = nullptr;
    if (c.jointed) {
      hold = new HoldJoint;
      hold->Attach(BodyOf(a), BodyOf(b));
    }
    master->StepPhysics(0.01f);
    EXPECT_EQ(GetContactPoolUsed() > 0, c.joints);
    std::string seen[2];
    for (int r = 0; r < 2; ++r)
      for (const ReceivedEvent& event : (r == 0 ? world : witness)->events) seen[r] += event.name + ",";
    EXPECT_EQ(seen[0], c.worldEvents);
    EXPECT_EQ(seen[1], c.volumeEvents);
    delete hold;
  }
}

TEST_F(NearCallbackTest, SurfaceValuesComeFromTheTables) {
  master->SetContactMinDepth(0.005f);
  struct Case {
    const char* name;
    std::string contacts;  // "" for no contact table
    std::string materials;
    int32 materialA, materialB;
    float friction, cfm, depthOffset;
    bool logged;
  } cases[] = {
      {"record", ContactTable({{"1", "2", "0.3", "0", "0", "0.001", "0", "0.02"}}), "", 1, 2, 0.3f, 0.001f, 0.02f, false},
      {"no record", ContactTable({{"1", "2", "0.3", "0", "0", "0.001", "0", "0.02"}}), "", 2, 1, 1.0f, 1e-5f, 0.005f,
       false},
      {"no table", "", "", 1, 2, 1.0f, 1e-5f, 0.005f, false},
      {"cfm 0", ContactTable({{"0", "0", "0.5", "0", "0", "0", "0", "0.01"}}), "", 0, 0, 0.5f, 1e-5f, 0.01f, false},
      {"material average", "", MaterialTable({{1, "0.2"}, {3, "0.6"}}), 1, 3, 0.4f, 1e-5f, 0.005f, false},
      {"one material missing", "", MaterialTable({{1, "0.2"}}), 1, 3, 1.0f, 1e-5f, 0.005f, false},
      {"key outside the table", ContactTable({{"1", "2", "0.3", "0", "0", "0.001", "0", "0.02"}}), "", 9, -1, 1.0f,
       1e-5f, 0.005f, false},
      {"damaged: NaN friction, negative cfm", ContactTable({{"1", "2", "nan", "0", "0", "-1", "0", "0.02"}}), "", 1, 2,
       1.0f, 1e-5f, 0.02f, true},
      {"damaged: friction not a float", ContactTable({{"1", "2", "7", "0", "0", "0.001", "0", "0.02"}}, "int"), "", 1,
       2, 1.0f, 0.001f, 0.02f, true},
  };
  int file = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++file;
    master->SetContactDbName(c.contacts.empty() ? "" : Load(("c" + std::to_string(file)).c_str(), c.contacts).c_str());
    master->SetMaterialDbName(c.materials.empty() ? "" : Load(("m" + std::to_string(file)).c_str(), c.materials).c_str());
    LogRecorder log;
    ContactSurfaceValues values = LookupSurfaceValues(*master, c.materialA, c.materialB);
    EXPECT_FLOAT_EQ(values.friction, c.friction);
    EXPECT_FLOAT_EQ(values.cfm, c.cfm);
    EXPECT_FLOAT_EQ(values.depthOffset, c.depthOffset);
    EXPECT_EQ(log.Lines().size(), c.logged ? 1u : 0u);
    LookupSurfaceValues(*master, c.materialA, c.materialB);
    EXPECT_EQ(log.Lines().size(), c.logged ? 1u : 0u);  // once per table
  }
}

TEST_F(NearCallbackTest, EachFrictionModelSetsItsModeAndTheSurfaceSpeedMoves) {
  struct Case {
    int32 model;
    uint32 mode;
  } cases[] = {{FRICTION_SIMPLE_PYRAMID, 0x18}, {FRICTION_SIMPLE_CONE, 0x1A}, {FRICTION_ADVANCED_PYRAMID, 0x3018},
               {FRICTION_ADVANCED_CONE, 0x301A}};
  CollisionVolume* ground = Ground();
  CollisionVolume* ball = Sphere({0, 0.9f, 0}, 1.0f, true);
  for (const Case& c : cases) {
    master->SetFrictionModel(c.model);
    master->StepPhysics(0.01f);
    ASSERT_EQ(GetContactPoolUsed(), 1) << c.model;
    const SurfaceParams& surface = GetPooledContact(0)->GetSurface();
    EXPECT_EQ(surface.mode, c.mode) << c.model;
    EXPECT_EQ(surface.mu, 1.0f);
    EXPECT_EQ(surface.soft_erp, 0.5f);
    EXPECT_EQ(surface.soft_cfm, 1e-5f);
    EXPECT_EQ(surface.depthOffset, master->GetContactMinDepth());
    if (c.model & FRICTION_SIMPLE_CONE) {
      EXPECT_NEAR(surface.fdir1.Length(), 1.0f, 1e-5f);
      EXPECT_NEAR(surface.fdir1.Dot(GetPooledContact(0)->GetNormal()), 0.0f, 1e-5f);
    }
  }
  ground->SetSurfaceSpeed({1, 0, 0});
  master->StepPhysics(0.01f);
  const ContactJoint* joint = GetPooledContact(0);
  EXPECT_TRUE(joint->GetSurface().mode & CONTACT_MOTION);
  // motion = surface speed of B - surface speed of A, whichever the space put first.
  float3 expected = joint->GetBody1() == ball->GetBody() ? float3(1, 0, 0) : float3(-1, 0, 0);
  float3 motion = joint->GetSurface().motion;
  EXPECT_TRUE(motion == expected || motion == -expected);
}

// A ball falling on the ground, end to end through the hash space, with the
// ground added before and after the ball: the event names the ball as A and
// the ground as B either way (the pair test of a sphere and a plane takes the
// sphere first), its normal runs from B into A (+y), and the approach gives
// a negative normal speed u . N, u = velocity of A less that of B.
TEST_F(NearCallbackTest, ASphereFallingOnAPlaneReportsItsCollision) {
  for (bool groundFirst : {true, false}) {
    SCOPED_TRACE(groundFirst ? "ground added first" : "ball added first");
    Recorder* witness = MakeRecorder();
    master->SetWitnessId(witness->GetId());
    CollisionVolume* ground = groundFirst ? Ground() : nullptr;
    CollisionVolume* ball = Sphere({0, 0.9f, 0}, 1.0f, true);
    if (!groundFirst) ground = Ground();
    ball->GetBody()->SetSpeed({0, -3, 0});
    master->StepPhysics(0.01f);
    ASSERT_EQ(witness->events.size(), 1u);
    const ReceivedEvent& event = witness->events[0];
    EXPECT_EQ(event.name, "collision");
    const ObjectId first = ObjectId(event.block[1]);
    const ObjectId second = ObjectId(event.block[2]);
    EXPECT_EQ(first, ball->GetId());
    EXPECT_EQ(second, ground->GetId());
    EXPECT_NEAR(FloatAt(event, 3), 0.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(event, 5), 0.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(event, 6), 0.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(event, 7), 1.0f, 1e-5f);
    EXPECT_NEAR(FloatAt(event, 8), 0.0f, 1e-5f);
    // Approaching along the normal: 3 in size, negative by u . N.
    EXPECT_NEAR(FloatAt(event, 9), -3.0f, 1e-4f);
    EXPECT_NEAR(FloatAt(event, 10), 0.0f, 1e-4f);
    EXPECT_EQ(FloatAt(event, 11), 0.0f);
    EXPECT_EQ(GetContactPoolUsed(), 1);
    space->RemoveVolume(ball);
    space->RemoveVolume(ground);
  }
}

TEST_F(NearCallbackTest, ABoxLyingFlatReportsTheAreaOfItsContacts) {
  Recorder* witness = MakeRecorder();
  master->SetWitnessId(witness->GetId());
  Ground();
  RigidBody* body = MakeBody({0, 0.45f, 0});
  auto* box = new CollisionBox;
  box->SetSize({2, 1, 3});
  box->AttachAsLastChild(body);
  space->AddVolume(box);
  master->StepPhysics(0.01f);
  ASSERT_EQ(witness->events.size(), 1u);
  // The box-plane test writes at most three corners: the fan covers half the
  // 2 x 3 face.
  EXPECT_EQ(GetContactPoolUsed(), 3);
  EXPECT_NEAR(FloatAt(witness->events[0], 11), 3.0f, 1e-4f);
  EXPECT_NEAR(FloatAt(witness->events[0], 4), -0.05f, 1e-4f);  // at the corners, 0.05 deep
}

TEST_F(NearCallbackTest, WithTheGizmoEachContactAddsTwoOneFramePoints) {
  PointRecorder points;
  SetRenderServices(&points);
  Ground();
  Sphere({0, 0.9f, 0}, 1.0f, true);
  master->SetRenderFlags(master->GetRenderFlags() | RENDER_GIZMO);
  master->StepPhysics(0.01f);
  ASSERT_EQ(points.points.size(), 2u);
  EXPECT_EQ(points.colours[0], 0xFFFFFFFFu);
  EXPECT_EQ(points.colours[1], 0xFF80FF80u);
  EXPECT_EQ(points.times[0], 0.0f);
  const ContactJoint* joint = GetPooledContact(0);
  EXPECT_EQ(points.points[1], joint->GetContactPosition() + joint->GetNormal() * joint->GetDepth());
  SetRenderServices(&render);
}

TEST_F(NearCallbackTest, AThousandSpheresOnAPlaneAllGetJoints) {
  Ground();
  std::vector<CollisionVolume*> balls;
  for (int i = 0; i < 1000; ++i) balls.push_back(Sphere({float(i % 40) * 3.0f, 0.9f, float(i / 40) * 3.0f}, 1.0f, true));
  master->StepPhysics(0.01f);
  EXPECT_EQ(GetContactPoolUsed(), 1000);
  for (CollisionVolume* ball : balls) EXPECT_NE(ball->GetBody()->GetFirstJointNode(), nullptr);
}

// The near callback: which pairs collide and get joints or events, the
// surface values from the tables, the friction models, surface speed, the
// "collision" event of a falling sphere, the area of a box lying flat, the
// gizmo points, and a thousand spheres on a plane.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "StepFixture.h"
#include "collision/CollisionBox.h"
#include "common/LogRecorder.h"
#include "common/TempFolder.h"
#include "physics/NearCallback.h"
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
  }
  RigidBody* BodyOf(CollisionVolume* volume) { return volume->GetBody(); }
  std::string Load(const char* name, const std::string& text) {
    temp.Write(name, text);
    return temp.Path(name);
  }
  TempFolder temp;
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

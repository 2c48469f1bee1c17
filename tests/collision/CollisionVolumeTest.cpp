// CollisionVolume: the class as registered, defaults, active flags and the
// filter, the file-version conversion, re-filing in spaces through the
// physics seam, body links, pins, edit modes, the submerged area and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "CollisionFixture.h"
#include "core/ClassType.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "core/math/Quaternion.h"
#include "scene/NamedEvents.h"

namespace {

using CollisionVolumeTest = CollisionFixture;
using Calls = std::vector<std::string>;

TEST_F(CollisionVolumeTest, TheClassAsRegistered) {
  // The class record is reached as a static member, so these checks read registration data without
  // making any volume.
  ClassType* type = CollisionVolume::ClassRecord;
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName(), "CollisionVolume");
  EXPECT_EQ(type->GetCategory(), "Collision");
  EXPECT_EQ(type->GetParent(), RenderObject::ClassRecord);
  EXPECT_EQ(type->CreateInstance(), nullptr);  // abstract

  // One hint string serves all three bitfield properties; it names sixteen bits, while the script
  // constants checked below stop at COLL_PHYSICAL.
  const char* bits =
      "solid,opaque,trigger,probe,static,player,camera_solid,camera_opaque,area,logical,buoyancy,physical,item,obj,ai,"
      "bullet";
  // Each row pairs a property name with its editor hint, in registration order; kinds[] below must
  // stay aligned row for row, since index i is checked against both tables.
  const std::string properties[][2] = {
      {"collflags", bits},
      {"collmask", bits},
      {"colltest", bits},
      {"materialid", "NORMAL,ICE,RUBBER,GLASS,WOOD,WATER,SUPERICE,ICEPICK,TEFLON"},
      {"spacenum", "enum:COLLISION,AREA,DUMMY,TRON,META"},
      {"witness", ""},
      {"signalenter", "signal"},
      {"signalleave", "signal"},
      {"density", "0.0,10.0"},
      {"surfacespeed", ""},
      {"group",
       "NONE,SOLID,TRIGGER,TRIGGERPROBE,SOLIDPROBE,AREA,AREAPROBE,CAMERA,SOLID_NOTCAM,VIEWPROBE,SOLID_NOTVIEW,BULLET,"
       "BULLETPROBE,PLAYER,PLAYERPROBE,UNKNOWN"},
  };
  const int kinds[] = {PT_BITFIELD, PT_BITFIELD, PT_BITFIELD, PT_ENUM, PT_ENUM, PT_REF,
                       PT_REF,      PT_REF,      PT_FLOAT,    PT_VECTOR3F, PT_ENUM};
  const auto& own = type->GetOwnProperties();
  // The count is asserted first so the loop never reads past either table when a property is added
  // or removed.
  ASSERT_EQ(own.size(), std::size(properties));
  for (size_t i = 0; i < own.size(); ++i) {
    SCOPED_TRACE(properties[i][0]);
    EXPECT_EQ(own[i]->GetName(), properties[i][0]);
    EXPECT_EQ(own[i]->GetHint(), properties[i][1]);
    EXPECT_EQ(own[i]->GetType(), kinds[i]);
  }
  // The third own property is the colltest bitfield, which the edit-mode test later looks up
  // through this same pointer.
  EXPECT_EQ(CollisionVolume::CollTestProperty, own[2]);

  struct Method {
    const char* name;
    int arguments;
    uint32 flags;
  } methods[] = {
      {"loaded", 0, FUNCTION_HANDLER},
      {"GetCollOwner", 0, FUNCTION_METHOD},
      {"GetBoundRadius", 0, FUNCTION_METHOD},
      {"GetBoundCenter", 0, FUNCTION_METHOD},
      {"GetAABBMin", 0, FUNCTION_METHOD},
      {"GetAABBMax", 0, FUNCTION_METHOD},
      {"GetSupportPoint", 1, FUNCTION_METHOD},
      {"GetSubmergedVolume", 2, FUNCTION_METHOD},
      {"GetSubmergedVolumeCM", 0, FUNCTION_METHOD},
      {"GetPointDepth", 1, FUNCTION_METHOD},
      {"GetPointDepthNormal", 1, FUNCTION_METHOD},
      {"IsCollidingWith", 1, FUNCTION_METHOD},
      {"GetCollisionDepth", 0, FUNCTION_METHOD},
      {"GetCollisionPoint", 0, FUNCTION_METHOD},
      {"GetMass", 0, FUNCTION_METHOD},
      {"GetVolume", 0, FUNCTION_METHOD},
  };
  const auto& functions = type->GetOwnMethods();
  // Order matters as for the properties: functions[11] below must be IsCollidingWith.
  ASSERT_EQ(functions.size(), std::size(methods));
  for (size_t i = 0; i < functions.size(); ++i) {
    SCOPED_TRACE(methods[i].name);
    EXPECT_STREQ(functions[i]->GetName(), methods[i].name);
    EXPECT_EQ(functions[i]->GetArgumentCount(), methods[i].arguments);
    EXPECT_EQ(functions[i]->GetFlags(), methods[i].flags);
    // Every listed function must be bound to native code, not only declared.
    EXPECT_TRUE(functions[i]->HasNative());
  }
  // IsCollidingWith's single argument is typed as an entity of this class: the entity value type
  // offset by the class index.
  EXPECT_EQ(functions[11]->GetArgumentType(0), VT_ENTITY_OF_CLASS + type->GetClassIndex());

  struct Constant {
    const char* name;
    int32 value;
  } constants[] = {{"COLL_SOLID", 1},           {"COLL_OPAQUE", 2},        {"COLL_TRIGGER", 4},
                   {"COLL_PROBE", 8},           {"COLL_STATIC", 16},       {"COLL_PLAYER", 32},
                   {"COLL_CAMERA_SOLID", 64},   {"COLL_CAMERA_OPAQUE", 128}, {"COLL_AREA", 256},
                   {"COLL_LOGICAL", 512},       {"COLL_BUOYANCY", 1024},   {"COLL_PHYSICAL", 2048},
                   {"MATERIAL_NORMAL", 0},      {"MATERIAL_ICE", 1},       {"MATERIAL_RUBBER", 2},
                   {"MATERIAL_GLASS", 3},       {"MATERIAL_WOOD", 4},      {"MATERIAL_WATER", 5},
                   {"MATERIAL_SUPERICE", 6},    {"MATERIAL_ICEPICK", 7},   {"MATERIAL_TEFLON", 8}};
  // The flag constants are powers of two in the order of the hint string, e.g. area is the ninth
  // bit, 256; the materials count up from 0 in their hint's order.
  for (const Constant& c : constants) {
    int32 value = -1;
    EXPECT_TRUE(LookupScriptConstant(c.name, value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  int32 unused = 0;
  // The hint lists item and the bits after it, yet no script constant exists for item, so the
  // lookup must fail.
  EXPECT_FALSE(LookupScriptConstant("COLL_ITEM", unused));
}

TEST_F(CollisionVolumeTest, DefaultsOfANewVolume) {
  TestBall* ball = MakeBall();
  EXPECT_EQ(ball->GetType(), COLLISION_SPHERE);
  // 1027 is COLL_SOLID | COLL_OPAQUE | COLL_BUOYANCY, that is 1 + 2 + 1024.
  EXPECT_EQ(ball->GetCollFlags(), 1027u);
  EXPECT_EQ(ball->GetMaterialId(), MATERIAL_NORMAL);
  EXPECT_EQ(ball->GetDensity(), 1.0f);
  EXPECT_EQ(ball->GetGroup(), GROUP_SOLID);
  EXPECT_EQ(ball->GetCollMask(), 0u);
  EXPECT_EQ(ball->GetCollTest(), 0u);
  EXPECT_EQ(ball->GetSpaceNum(), SPACE_COLLISION);
  // -1 with no space and no body: a new volume is not filed anywhere.
  EXPECT_EQ(ball->GetSweepHandle(), -1);
  EXPECT_EQ(ball->GetSpace(), nullptr);
  EXPECT_EQ(ball->GetBody(), nullptr);
  EXPECT_EQ(ball->GetColor(), 0xFFFF0000u);
  EXPECT_EQ(ball->GetOpacity(), 0.5f);
  EXPECT_EQ(ball->GetRenderFlagWord(), 0x10207u);  // no cache bit set: the boxes are computed on first use
  // The draw colour is the colour with its alpha byte replaced by opacity x 255, truncated: 0.5 x
  // 255 = 127.5 gives 0x7F.
  EXPECT_EQ(ball->GetDrawColor(), 0x7FFF0000u);
  EXPECT_EQ(ball->GetInertia()[1], float3());
}

TEST_F(CollisionVolumeTest, ActiveFlagsFollowTheCollisionFlags) {
  // The table expects only solid, trigger, camera and area bits to become active. A trigger counts
  // only with a probe, and a static volume keeps nothing unless it also probes, e.g. TRIGGER |
  // PROBE | SOLID gives 4 + 1 = 5.
  struct Case {
    uint32 flags;
    uint32 active;
  } cases[] = {
      {COLL_SOLID, 1},
      {COLL_STATIC, 0},
      {COLL_STATIC | COLL_SOLID | COLL_CAMERA_SOLID, 0},  // static only
      {COLL_STATIC | COLL_PROBE | COLL_SOLID, 1},
      {COLL_TRIGGER | COLL_PROBE | COLL_SOLID, 5},
      {COLL_TRIGGER | COLL_PROBE, 4},
      {COLL_TRIGGER, 0},
      {COLL_OPAQUE | COLL_BUOYANCY, 0},
      {COLL_SOLID | COLL_CAMERA_SOLID | COLL_CAMERA_OPAQUE | COLL_AREA, 1 | 64 | 128 | 256},
      {COLL_TRIGGER | COLL_PROBE | COLL_AREA, 4 | 256},
  };
  TestBall* ball = MakeBall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ball->SetCollFlags(c.flags);
    // The flags copy mirrors the stored flags exactly, including bits that never become active.
    EXPECT_EQ(ball->GetFlagsCopy(), c.flags);
    EXPECT_EQ(ball->GetActiveFlags(), c.active);
  }
}

TEST_F(CollisionVolumeTest, ADisabledVolumeHasNoActiveFlagsAndEnablingRestoresThem) {
  // A pivot is the parent, so in the second half only the inherited enabled state can change the
  // child's flags.
  auto* parent = Keep(static_cast<Node*>(Pivot::ClassRecord->CreateInstance()));
  TestBall* ball = MakeBall();  // destroyed before its parent
  ball->AttachAsLastChild(parent);
  // Attaching alone changes nothing: a default volume's only active flag is COLL_SOLID.
  EXPECT_EQ(ball->GetActiveFlags(), 1u);
  ball->SetEnabled(false);
  EXPECT_EQ(ball->GetActiveFlags(), 0u);
  ball->SetEnabled(true);
  EXPECT_EQ(ball->GetActiveFlags(), 1u);
  parent->SetEnabled(false);  // the derived bit changes the child's flags too
  EXPECT_EQ(ball->GetActiveFlags(), 0u);
  parent->SetEnabled(true);
  EXPECT_EQ(ball->GetActiveFlags(), 1u);
}

TEST_F(CollisionVolumeTest, TheFilterComparesTheOthersFlagsUnderTheMask) {
  // The filter passes when the mask is non-zero and (other's flags & mask) == test, e.g. mask 9,
  // test 1, other 9 gives 9 & 9 = 9, not 1, so it fails.
  struct Case {
    uint32 mask, test, other;
    bool passes;
  } cases[] = {
      {0, 0, 0, false},  // no mask: never, whatever the other's flags
      {0, 0, 0xFFFF, false},
      {COLL_SOLID, COLL_SOLID, COLL_SOLID | COLL_OPAQUE, true},
      {COLL_SOLID, COLL_SOLID, COLL_OPAQUE, false},
      {COLL_SOLID | COLL_PROBE, COLL_SOLID, COLL_SOLID, true},
      {COLL_SOLID | COLL_PROBE, COLL_SOLID, COLL_SOLID | COLL_PROBE, false},
      {COLL_PLAYER, 0, COLL_SOLID, true},  // "not a player"
  };
  TestBall* self = MakeBall();
  TestBall* other = MakeBall();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mask << " " << c.test << " " << c.other);
    self->SetCollMask(c.mask);
    self->SetCollTest(c.test);
    other->SetCollFlags(c.other);
    EXPECT_EQ(self->PassesCollisionFilter(other), c.passes);
  }
  // A null other fails even with the mask and test left from the last case, COLL_PLAYER and 0.
  EXPECT_FALSE(self->PassesCollisionFilter(nullptr));
}

// Each comment names the rule expected to match. 0xC1 is SOLID | CAMERA_SOLID | CAMERA_OPAQUE (1 +
// 64 + 128), and 0xCD adds TRIGGER and PROBE, so OPAQUE alone (0x02) leaves NONE.
TEST_F(CollisionVolumeTest, Step29DerivesTheGroupFromTheOldFlags) {
  struct Case {
    uint32 flags;
    int32 group;
  } cases[] = {
      {0xC1, GROUP_SOLID},            // rule 1
      {0x04, GROUP_TRIGGER},          // rule 2
      {0x0C, GROUP_TRIGGERPROBE},     // rule 3
      {0x09, GROUP_SOLIDPROBE},       // rule 4
      {0x100, GROUP_AREA},            // rule 5
      {0x108, GROUP_AREAPROBE},       // rule 6
      {0x48, GROUP_CAMERA},           // rule 7: camera solid and probe
      {0x81, GROUP_SOLID_NOTCAM},     // rule 8
      {0x88, GROUP_VIEWPROBE},        // rule 9
      {0x41, GROUP_SOLID_NOTVIEW},    // rule 10
      {0x80, GROUP_VIEWPROBE},        // rule 11
      {0x40, GROUP_CAMERA},           // rule 11
      {0x45, GROUP_SOLID},            // rule 12: something else
      {0x02, GROUP_NONE},             // rule 12: nothing of 0xCD
      {0x1C1, GROUP_SOLID},           // the area bit is outside rule 1's mask
  };
  TestBall* ball = MakeBall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ball->SetCollFlags(c.flags);
    // Seeding GROUP_UNKNOWN before each step keeps a group left over from the previous case from
    // passing for the derived one.
    ball->SetGroup(GROUP_UNKNOWN);
    ball->UpdateVersion(29);
    EXPECT_EQ(ball->GetGroup(), c.group);
  }
}

TEST_F(CollisionVolumeTest, Step31SetsMaskAndTestFromTheFlags) {
  struct Case {
    uint32 flags, mask, test;
  } cases[] = {
      {COLL_PROBE | COLL_SOLID, 9, 1},
      {COLL_PROBE | COLL_TRIGGER | COLL_AREA | COLL_OPAQUE, 0x10E, 0x106},
      {COLL_TRIGGER | COLL_SOLID | COLL_PLAYER, 0x25, 0x21},
      {COLL_SOLID | COLL_OPAQUE, 1, 1},
      {COLL_OPAQUE | COLL_BUOYANCY, 0, 0},
  };
  TestBall* ball = MakeBall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ball->SetCollFlags(c.flags);
    // Mask and test are preset to 0xFFFF so each case proves the step overwrites both; e.g. PROBE
    // | SOLID (9) gives mask 9 and test 1.
    ball->SetCollMask(0xFFFF);
    ball->SetCollTest(0xFFFF);
    ball->UpdateVersion(31);
    EXPECT_EQ(ball->GetCollMask(), c.mask);
    EXPECT_EQ(ball->GetCollTest(), c.test);
  }
}

TEST_F(CollisionVolumeTest, VolumesShiftTheirRenderTypeAtStep35InsteadOf34) {
  TestBall* ball = MakeBall();
  ball->SetRenderType(RT_NONSOLID);
  // At 34 a volume keeps RT_NONSOLID; only the step for 35 maps it to RT_NONSOLID2, and a backdrop
  // type is left alone.
  ball->UpdateVersion(34);
  EXPECT_EQ(ball->GetRenderType(), uint32(RT_NONSOLID));
  ball->UpdateVersion(35);
  EXPECT_EQ(ball->GetRenderType(), uint32(RT_NONSOLID2));
  ball->SetRenderType(RT_BACKDROP);
  ball->UpdateVersion(35);
  EXPECT_EQ(ball->GetRenderType(), uint32(RT_BACKDROP));
  ball->UpdateVersion(36);  // the render object's own steps still run
  EXPECT_NE(ball->GetRenderFlags() & RENDER_CLICKABLE, 0u);
}

TEST_F(CollisionVolumeTest, SettingStaticRefilesTheVolumeInItsSpace) {
  RecordingSpace* space = MakeSpace();
  // Registering the space under SPACE_COLLISION makes it the master's space for the ball's default
  // space number, which re-filing looks up.
  physics.spaces[SPACE_COLLISION] = space;
  TestBall* ball = MakeBall();
  space->AddVolume(ball);
  // Clearing the log after the manual add leaves only the calls caused by the flag change.
  space->calls.clear();
  ball->SetCollFlags(COLL_DEFAULT_FLAGS | COLL_STATIC);
  EXPECT_EQ(space->calls, (Calls{"remove", "add"}));
  EXPECT_EQ(ball->GetSpace(), space);
  // Static without probe leaves no active flags, as in the active-flags table.
  EXPECT_EQ(ball->GetActiveFlags(), 0u);
  ball->SetCollFlags(COLL_DEFAULT_FLAGS | COLL_STATIC);  // no change: nothing
  ball->SetCollFlags(COLL_DEFAULT_FLAGS | COLL_STATIC | COLL_PLAYER);  // no static bit changed
  EXPECT_EQ(space->calls, (Calls{"remove", "add"}));
  // Remove then add leaves exactly one entry, not a duplicate.
  EXPECT_EQ(space->GetVolumeCount(), 1);
}

TEST_F(CollisionVolumeTest, TheNoSpaceBitTakesTheVolumeOutAndBackIn) {
  RecordingSpace* space = MakeSpace();
  physics.spaces[SPACE_COLLISION] = space;
  TestBall* ball = MakeBall();
  space->AddVolume(ball);
  space->calls.clear();
  ball->SetCollFlags(COLL_DEFAULT_FLAGS | COLL_NO_SPACE);
  // The no-space bit only removes; nothing is added elsewhere.
  EXPECT_EQ(space->calls, (Calls{"remove"}));
  EXPECT_EQ(ball->GetSpace(), nullptr);
  // Clearing the bit rejoins the same space, found again through the volume's space number.
  ball->SetCollFlags(COLL_DEFAULT_FLAGS);
  EXPECT_EQ(space->calls, (Calls{"remove", "add"}));
  EXPECT_EQ(ball->GetSpace(), space);
  EXPECT_EQ(ball->GetCollFlags(), COLL_DEFAULT_FLAGS);
}

TEST_F(CollisionVolumeTest, WithoutAMasterOrItsSpaceTheFlagsAreOnlyStored) {
  RecordingSpace* space = MakeSpace();
  TestBall* ball = MakeBall();
  space->AddVolume(ball);
  space->calls.clear();
  // The space is registered only after the manual add, and the master flag is then cleared, so the
  // first change has no master to re-file through.
  physics.spaces[SPACE_COLLISION] = space;
  physics.master = false;
  ball->SetCollFlags(COLL_SOLID | COLL_STATIC);
  physics.master = true;
  // With the master back but no spaces registered, the second change has no space to use; both
  // changes are only stored and the space log stays empty.
  physics.spaces.clear();
  ball->SetCollFlags(COLL_SOLID | COLL_NO_SPACE);
  EXPECT_TRUE(space->calls.empty());
  EXPECT_EQ(ball->GetCollFlags(), COLL_SOLID | COLL_NO_SPACE);
  // The no-space bit is not among the active flags; only COLL_SOLID remains.
  EXPECT_EQ(ball->GetActiveFlags(), 1u);
}

TEST_F(CollisionVolumeTest, StaticChangingOutsideAnySpaceAddsNothing) {
  RecordingSpace* space = MakeSpace();
  physics.spaces[SPACE_COLLISION] = space;
  TestBall* ball = MakeBall();
  // The static bit changes while the ball is in no space, so there is nothing to remove and it is
  // not added either.
  ball->SetCollFlags(COLL_SOLID | COLL_STATIC);
  EXPECT_TRUE(space->calls.empty());
  EXPECT_EQ(ball->GetSpace(), nullptr);
}

TEST_F(CollisionVolumeTest, LoadedJoinsTheMastersSpaceForItsNumber) {
  RecordingSpace* collision = MakeSpace();
  RecordingSpace* area = MakeSpace();
  physics.spaces[SPACE_COLLISION] = collision;
  physics.spaces[SPACE_AREA] = area;
  TestBall* ball = MakeBall();
  // The registered loaded handler is reached through the script call path and joins the space for
  // the default SPACE_COLLISION number.
  ASSERT_TRUE(CallScriptFunction(ball, "loaded", nullptr));
  EXPECT_EQ(ball->GetSpace(), collision);
  ball->OnLoaded();  // already there
  // A second OnLoaded in the same space records no further add.
  EXPECT_EQ(collision->calls, (Calls{"add"}));

  ball->SetSpaceNum(SPACE_AREA);  // only stored
  EXPECT_EQ(ball->GetSpace(), collision);
  // OnLoaded compares the stored number with the current space and moves: remove from collision,
  // then add to area.
  ball->OnLoaded();
  EXPECT_EQ(collision->calls, (Calls{"add", "remove"}));
  EXPECT_EQ(area->calls, (Calls{"add"}));
  EXPECT_EQ(ball->GetSpace(), area);
  EXPECT_EQ(collision->GetVolumeCount(), 0);

  TestBall* kept = MakeBall();
  // A volume with the no-space bit does not join on load, and with the master off neither does a
  // plain one.
  kept->SetCollFlags(COLL_SOLID | COLL_NO_SPACE);
  kept->OnLoaded();
  physics.master = false;
  TestBall* alone = MakeBall();
  alone->OnLoaded();
  EXPECT_EQ(kept->GetSpace(), nullptr);
  EXPECT_EQ(alone->GetSpace(), nullptr);
}

TEST_F(CollisionVolumeTest, SpaceListsKeepTheirLinksAndMovingUpdatesTheSpace) {
  RecordingSpace* space = MakeSpace();
  TestBall* a = MakeBall(float3(-5.0f, 0.0f, 0.0f));
  TestBall* b = MakeBall();
  TestBall* c = MakeBall(float3(5.0f, 0.0f, 0.0f));
  // AddVolume pushes at the head, so adding a, b, c leaves the list c, b, a.
  for (TestBall* ball : {a, b, c}) space->AddVolume(ball);
  EXPECT_EQ(space->GetFirstVolume(), c);
  EXPECT_EQ(c->GetNextInSpace(), b);
  space->RemoveVolume(b);  // from the middle
  EXPECT_EQ(c->GetNextInSpace(), a);
  EXPECT_EQ(b->GetSpace(), nullptr);
  space->calls.clear();
  // Moving a filed volume sends one update to its space, and the recording space is expected to
  // put a first, giving a, c.
  a->SetPos(float3(-6.0f, 0.0f, 0.0f));
  EXPECT_EQ(space->calls, (Calls{"update"}));
  EXPECT_EQ(space->GetFirstVolume(), a);
  EXPECT_EQ(a->GetNextInSpace(), c);
  EXPECT_EQ(c->GetNextInSpace(), nullptr);

  // A dying volume leaves its space; a dying space lets its volumes go.
  c->Destroy();
  // Destroy has already run, so c is dropped from the fixture's list of made objects.
  made.erase(std::find(made.begin(), made.end(), c));
  EXPECT_EQ(space->GetFirstVolume(), a);
  EXPECT_EQ(space->GetVolumeCount(), 1);
  // Destroying the space clears the space pointer of the volume still filed in it.
  space->Destroy();
  made.erase(std::find(made.begin(), made.end(), space));
  EXPECT_EQ(a->GetSpace(), nullptr);
}

TEST_F(CollisionVolumeTest, DetachingFromABodyUnlinksAndMarksItsMassDirty) {
  RigidBody* body = FakeBody();
  TestBall* a = MakeBall();
  TestBall* b = MakeBall();
  TestBall* c = MakeBall();
  // AttachToBody pushes each volume at the head of the list held in bodyVolumes, so c ends up
  // first.
  for (TestBall* ball : {a, b, c}) ball->AttachToBody(body, &bodyVolumes);
  EXPECT_EQ(bodyVolumes, c);
  b->DetachFromBody();
  EXPECT_EQ(c->GetNextOfBody(), a);
  EXPECT_EQ(b->GetBody(), nullptr);
  // Detaching records the body once as mass-dirty.
  EXPECT_EQ(physics.dirtied, std::vector<RigidBody*>{body});
  b->DetachFromBody();  // no body: nothing
  EXPECT_EQ(physics.dirtied.size(), 1u);
  // Destroying an attached volume detaches it too: the head moves to a and a second dirty mark is
  // recorded.
  c->Destroy();
  made.erase(std::find(made.begin(), made.end(), c));
  EXPECT_EQ(bodyVolumes, a);
  EXPECT_EQ(physics.dirtied.size(), 2u);

  // GetCollOwner is expected to give the body's entity only to a volume still attached; b was
  // detached, so it gets nullptr.
  physics.bodyEntity = a;
  EXPECT_EQ(a->GetCollOwner(), a);
  EXPECT_EQ(b->GetCollOwner(), nullptr);
}

TEST_F(CollisionVolumeTest, TheDensitySetterRecomputesTheShapeAndTellsTheBody) {
  TestBall* ball = MakeBall();
  ball->AttachToBody(FakeBody(), &bodyVolumes);
  // The count is taken after attaching, so only the density change is measured.
  int updates = ball->shapeUpdates;
  Property* density = ball->FindProperty("density");
  ASSERT_NE(density, nullptr);
  // Setting through the property rather than a direct call checks that the property's setter runs
  // the shape update.
  density->SetFromText(ball, "2.0");
  EXPECT_EQ(ball->shapeUpdates, updates + 1);
  // Mass is density times volume, here 2 x volume.
  EXPECT_FLOAT_EQ(ball->GetMass(), 2.0f * ball->GetVolume());
  // The attached body is told exactly once.
  EXPECT_EQ(physics.touched.size(), 1u);
}

TEST_F(CollisionVolumeTest, OutputPinsExistForTriggersAndProbes) {
  TestBall* ball = MakeBall();
  TestBall* target = MakeBall();
  // With neither trigger nor probe set, the default solid volume has no output pins.
  EXPECT_EQ(ball->GetNumOutputs(), 0);
  ball->SetCollFlags(COLL_TRIGGER);
  EXPECT_EQ(ball->GetNumOutputs(), 2);
  ball->SetCollFlags(COLL_PROBE);
  EXPECT_EQ(ball->GetNumOutputs(), 2);
  EXPECT_STREQ(ball->GetOutputName(0), "enter");
  EXPECT_STREQ(ball->GetOutputName(1), "leave");
  EXPECT_STREQ(ball->GetOutputName(2), "");
  // Output 1 is leave, so targeting it writes the signalleave id; output 0 reads signalenter.
  ball->SetOutputTarget(1, ObjectRef::MakeFromEntity(target));
  EXPECT_EQ(ball->GetSignalLeaveId(), target->GetId());
  ball->SetSignalEnterId(target->GetId());
  EXPECT_EQ(ball->GetOutputTarget(0).GetId(), target->GetId());
  // An index past the two pins gives an empty reference with id 0, as the name lookup gives an
  // empty string.
  EXPECT_EQ(ball->GetOutputTarget(2).GetId(), 0u);
  target->Destroy();  // tracked references empty
  made.erase(std::find(made.begin(), made.end(), target));
  EXPECT_EQ(ball->GetSignalEnterId(), 0u);
}

TEST_F(CollisionVolumeTest, TheCollTestEditModeIsTheMask) {
  TestBall* ball = MakeBall();
  ball->SetCollMask(COLL_SOLID | COLL_PLAYER);
  // The colltest edit mode is the current mask value, here 1 | 32 = 33, so it follows any change
  // to the mask.
  EXPECT_EQ(ball->GetPropertyEditMode(CollisionVolume::CollTestProperty), int(COLL_SOLID | COLL_PLAYER));
  // Other properties give -1, while the node flags property has its own mode.
  EXPECT_EQ(ball->GetPropertyEditMode(ball->FindProperty("collmask")), -1);
  EXPECT_EQ(ball->GetPropertyEditMode(Node::FlagsProperty), 5);
}

TEST_F(CollisionVolumeTest, VisibleWithGeometryAndGizmoAndSomeOpacity) {
  TestBall* ball = MakeBall();
  EXPECT_TRUE(ball->IsVisible());
  // Zero opacity hides the volume even with its default render flags.
  ball->SetOpacity(0.0f);
  EXPECT_FALSE(ball->IsVisible());
  ball->SetOpacity(1.0f);
  // Geometry without the gizmo flag hides it too, even at full opacity.
  ball->SetRenderFlags(RENDER_GEOMETRY);
  EXPECT_FALSE(ball->IsVisible());
}

TEST_F(CollisionVolumeTest, RenderDrawsTheShapeThroughTheDebugSeamWhenAGizmo) {
  // A ball at (1, 2, 3) with radius 2.
  TestBall* ball = MakeBall(float3(1.0f, 2.0f, 3.0f), 2.0f);
  ball->SetColor(0x00123456);
  ball->SetOpacity(0.25f);
  // Render returns 0 and draws by sending a world transform, whose row 3 holds the translation,
  // then the shape as lines.
  EXPECT_EQ(ball->Render(), 0);
  ASSERT_EQ(render.drawn.size(), 2u);
  EXPECT_EQ(render.drawn[0].kind, "world");
  EXPECT_EQ(render.drawn[0].world.GetRow(3), float3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(render.drawn[1].kind, "line");
  EXPECT_EQ(render.drawn[1].colour, 0x3F123456u);  // 0.25 x 255, truncated
  ball->SetRenderFlags(RENDER_GEOMETRY | RENDER_WIREFRAME);
  // With wireframe set alongside geometry nothing new is drawn; the log is not cleared, so its
  // size stays 2.
  ball->Render();
  EXPECT_EQ(render.drawn.size(), 2u);
}

TEST_F(CollisionVolumeTest, TheShapeAxisIsTheWorldZAxis) {
  TestBall* ball = MakeBall();
  quaternion turn;
  // A quarter turn about y maps the local z axis (0, 0, 1) to (1, 0, 0), so the shape axis follows
  // the orientation.
  turn.FromAxisAngle(std::numbers::pi_v<float> / 2.0f, float3(0.0f, 1.0f, 0.0f));
  ball->SetOrient(turn);
  float3 axis = ball->GetShapeAxis();
  EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
  EXPECT_NEAR(axis.y, 0.0f, 1e-6f);
  EXPECT_NEAR(axis.z, 0.0f, 1e-6f);
}

TEST_F(CollisionVolumeTest, TheSubmergedAreaOfABall) {
  constexpr float kPi = std::numbers::pi_v<float>;
  // Radius 1 at height 0, so the lowest point is y = -1 and the top y = 1.
  TestBall* ball = MakeBall(float3(10.0f, 0.0f, -4.0f), 1.0f);
  float3 centre;
  float3 forward(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(ball->GetSubmergedArea(-1.0f, forward, &centre), 0.0f);  // the level at the lowest point
  // Fully under water: the whole shadow, centred at the node.
  EXPECT_FLOAT_EQ(ball->GetSubmergedArea(1.0f, forward, &centre), kPi);
  EXPECT_EQ(centre, float3(10.0f, 0.0f, -4.0f));
  // Moving vertically: the shadow from below, whatever the level.
  EXPECT_FLOAT_EQ(ball->GetSubmergedArea(0.0f, float3(0.0f, -1.0f, 0.0f), nullptr), kPi);
  // Half under water, moving sideways: a band 1 high and 2 wide, centred halfway down.
  EXPECT_FLOAT_EQ(ball->GetSubmergedArea(0.0f, forward, &centre), 2.0f);
  EXPECT_EQ(centre, float3(10.0f, -0.5f, -4.0f));
  // GetSubmergedVolumeCM matches the centre from the half-submerged call just before.
  EXPECT_EQ(ball->GetSubmergedVolumeCM(), centre);
  // Slanted: the band and the shadow from above blend by dy squared.
  float3 slanted = float3(0.6f, 0.8f, 0.0f);
  // With direction (0.6, 0.8, 0) the band of 2 gets weight 0.6² = 0.36 and the shadow of pi gets
  // 0.8² = 0.64.
  EXPECT_NEAR(ball->GetSubmergedArea(0.0f, slanted, nullptr), 0.36f * 2.0f + 0.64f * kPi, 1e-5f);
}

}  // namespace

// ParticleEmitter: the record store, spawning and stepping, the emitting time
// and its signal, the pins, Resimulate, determinism of the seeded particles;
// and on the recording backend the vertices Render builds (quad aspect, fades,
// colour blends, trails, ribbons, no texture).
#include <gtest/gtest.h>

#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "core/ClassType.h"
#include "core/Random.h"
#include "core/ScriptFunction.h"
#include "render/ParticleEmitter.h"
#include "render/device/DeviceIndexBuffer.h"
#include "render/device/DeviceVertexBuffer.h"
#include "scene/SceneGlobals.h"
#include "scene/SignalFixture.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ParticleEmitterTest : public SignalTest {
 protected:
  void SetUp() override {
    SignalTest::SetUp();
    RegisterParticleEmitterClass();
  }
  void TearDown() override {
    ScenePhase = SCENEPHASE_NONE;
    FrameTime = 0.0f;
    SignalTest::TearDown();
  }
  ParticleEmitter* MakeEmitter(const char* name = "emitter", float3 pos = {}) {
    return Make<ParticleEmitter>(name, nullptr, pos);
  }
  static void Run(ParticleEmitter* e, float seconds, float dt, int* most = nullptr) {
    const int frames = int(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) {
      e->Update(dt, UPDATE_GAME);
      if (most) *most = std::max(*most, e->GetActiveCount());
    }
  }
  // A hash of every live record's words in list order.
  static uint64_t StateHash(const ParticleEmitter* e) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < e->GetActiveCount(); ++i) {
      const Particle& p = e->GetParticle(e->GetActiveIndex(i));
      const auto* bytes = reinterpret_cast<const unsigned char*>(&p);
      for (size_t k = 0; k < sizeof p; ++k) h = (h ^ bytes[k]) * 1099511628211ull;
    }
    return h;
  }
};

TEST_F(ParticleEmitterTest, DefaultsHoldAboutTenAndMaxParticlesCaps) {
  ParticleEmitter* e = MakeEmitter();
  Run(e, 3.0f, kFrame);
  EXPECT_GE(e->GetActiveCount(), 9);
  EXPECT_LE(e->GetActiveCount(), 11);
  e->SetMaxParticles(5);
  e->Clear();
  int most = 0;
  Run(e, 3.0f, kFrame, &most);
  EXPECT_EQ(most, 5);
}

TEST_F(ParticleEmitterTest, EmittingTimeEndsWithOneSignalToTheWitness) {
  ParticleEmitter* e = MakeEmitter();
  SignalListener* listener = MakeListener("listener");
  e->SetEmittingTime(2.0f);
  e->SetWitnessAt<0>(listener->GetId());
  Run(e, 1.9f, 0.1f);
  EXPECT_TRUE(e->GetActive());
  Run(e, 0.2f, 0.1f);
  EXPECT_FALSE(e->GetActive());
  EXPECT_FLOAT_EQ(e->GetEmitTimeLeft(), 2.0f);
  ASSERT_EQ(HeardLog().size(), 1u);
  EXPECT_EQ(HeardLog()[0].caller, e->GetId());
  EXPECT_FLOAT_EQ(HeardLog()[0].value, 1.0f);
  Run(e, 3.0f, 0.1f);
  EXPECT_EQ(HeardLog().size(), 1u);
  EXPECT_EQ(e->GetActiveCount(), 0) << "live particles finish their lives";
}

TEST_F(ParticleEmitterTest, ShrinkingParticleDiesWhenItsSizeRunsOut) {
  ParticleEmitter* e = MakeEmitter();
  e->SetEmitterFlags(0);
  e->SetLifetime(5.0f);
  e->SetGrowthRate(-1.0f);
  e->SetStartSize(0.5f);
  e->Spawn();
  Run(e, 0.45f, 0.05f);
  EXPECT_EQ(e->GetActiveCount(), 1);
  Run(e, 0.1f, 0.05f);
  EXPECT_EQ(e->GetActiveCount(), 0);
  EXPECT_EQ(e->GetFreeCount(), 32);
}

TEST_F(ParticleEmitterTest, DirSpreadZeroEmitsAlongZOrYWhenFlat) {
  struct Case {
    uint32 matrixMode;
    uint32 pivotFlags;
    float3 expected;
  };
  const Case cases[] = {{MATRIX_NORMAL, 0, {0, 0, 2}}, {MATRIX_NORMAL, PIVOT_25D, {0, 2, 0}},
                        {MATRIX_SCREEN, 0, {0, 2, 0}}};
  for (const Case& c : cases) {
    ParticleEmitter* e = MakeEmitter();
    e->SetPivotFlags(c.pivotFlags);
    e->SetMatrixMode(c.matrixMode);
    e->SetStartSpeed(2.0f);
    e->Spawn();
    const float3 v = e->GetParticle(e->GetActiveIndex(0)).velocity;
    EXPECT_NEAR(v.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-6f);
  }
}

TEST_F(ParticleEmitterTest, FrictionActsOncePerStepAtAnyFrameRate) {
  for (float dt : {1.0f / 30.0f, 1.0f / 60.0f}) {
    ParticleEmitter* e = MakeEmitter();
    e->SetEmitterFlags(0);
    e->SetGravity(0.0f);
    e->SetFriction(1.0f);
    e->Spawn();
    e->Update(dt, UPDATE_GAME);
    EXPECT_NEAR(e->GetParticle(e->GetActiveIndex(0)).velocity.z, 0.95f, 1e-6f) << dt;
  }
}

TEST_F(ParticleEmitterTest, LoweringMaxParticlesKeepsLiveOnesUntilClear) {
  ParticleEmitter* e = MakeEmitter();
  e->SetEmitterFlags(0);
  e->SetLifetime(100.0f);
  for (int i = 0; i < 10; ++i) e->Spawn();
  e->SetMaxParticles(4);
  EXPECT_EQ(e->GetActiveCount(), 10);
  Send(e, e, 2);  // "clear"
  EXPECT_EQ(e->GetActiveCount(), 0);
  for (int i = 0; i < 10; ++i) e->Spawn();
  EXPECT_EQ(e->GetActiveCount(), 4);
  EXPECT_EQ(e->GetActiveIndex(0), 0) << "record 0 is taken first";
  e->SetMaxParticles(100000);
  EXPECT_EQ(e->GetMaxParticles(), kMaxParticleCapacity);
  e->SetMaxParticles(-3);
  EXPECT_EQ(e->GetMaxParticles(), 1);
}

TEST_F(ParticleEmitterTest, PinsStartAndStopSpawning) {
  ParticleEmitter* e = MakeEmitter();
  EXPECT_STREQ(e->GetInputName(0), "start");
  EXPECT_STREQ(e->GetInputName(1), "stop");
  EXPECT_STREQ(e->GetInputName(2), "clear");
  EXPECT_STREQ(e->GetOutputName(0), "done");
  Send(e, e, 1);
  EXPECT_FALSE(e->GetActive());
  Run(e, 1.0f, 0.1f);
  EXPECT_EQ(e->GetActiveCount(), 0);
  Send(e, e, 0);
  EXPECT_TRUE(e->GetActive());
  Run(e, 0.5f, 0.1f);
  EXPECT_GT(e->GetActiveCount(), 0);
}

TEST_F(ParticleEmitterTest, ScriptMethodsAndConstantsAreRegistered) {
  ClassType* type = ParticleEmitter::ClassRecord;
  EXPECT_EQ(type->GetFlags() & CLASS_UPDATE_IN_EDITOR, uint32(CLASS_UPDATE_IN_EDITOR));
  for (const char* name : {"texture", "emittersize", "growthrate", "startsize", "traillength", "dirspread",
                           "startspeed", "speedspread", "rotspeed", "gravity", "friction", "spawninterval", "fadetime",
                           "lifetime", "lifetimespread", "emittingtime", "maxparticles", "emitterflags", "blendcolor",
                           "witness"})
    EXPECT_NE(type->FindProperty(name), nullptr) << name;
  int32 value = 0;
  ASSERT_TRUE(LookupScriptConstant("EMIT_INVERSEROTDIR", value));
  EXPECT_EQ(value, 8192);
  ASSERT_TRUE(LookupScriptConstant("EMIT_FADEOUT", value));
  EXPECT_EQ(value, 128);
  ParticleEmitter* e = MakeEmitter();
  EXPECT_EQ(e->GetEmitterFlags(), 129u);
  e->UpdateVersion(2);
  EXPECT_TRUE(e->GetEmitterFlags() & EMIT_BILLBOARD);
}

TEST_F(ParticleEmitterTest, SameSceneGivesSameStateAndLeavesScriptRandomAlone) {
  auto runScene = [this](bool withEmitters) {
    SeedRandom(7);
    uint64_t hash = 0;
    if (withEmitters) {
      ParticleEmitter* e = MakeEmitter("fixed", {1, 2, 3});
      e->SetId(0x00000F01u);  // the seeds mix in the id
      e->SetDirSpread(0.5f);
      e->SetSpeedSpread(0.5f);
      e->SetLifetimeSpread(0.5f);
      e->SetEmitterFlags(EMIT_ACTIVE | EMIT_RANDOMROTSTART | EMIT_RELATIVESPEED);
      e->SetFriction(0.1f);
      for (int i = 0; i < 600; ++i) {
        e->SetPos(float3(std::sin(float(i) * 0.01f), 2, 3));
        e->Update(kFrame, UPDATE_GAME);
      }
      hash = StateHash(e);
      e->Destroy();
    }
    return std::make_pair(hash, std::vector<int>{NextRandom(), NextRandom(), NextRandom()});
  };
  const auto first = runScene(true);
  const auto second = runScene(true);
  const auto none = runScene(false);
  EXPECT_NE(first.first, 0u);
  EXPECT_EQ(first.first, second.first);
  EXPECT_EQ(first.second, none.second);
}

TEST_F(ParticleEmitterTest, ResimulateRebuildsFromSeedsAndEndsAtFrameTimeZero) {
  ParticleEmitter* e = MakeEmitter();
  e->SetLifetime(2.0f);
  Run(e, 1.0f, kFrame);
  const int count = e->GetActiveCount();
  const Particle before = e->GetParticle(e->GetActiveIndex(0));
  FrameTime = kFrame;
  e->Resimulate();
  EXPECT_EQ(e->GetActiveCount(), count);
  // The same properties rebuild the same particle, up to one step of age.
  const Particle& p = e->GetParticle(e->GetActiveIndex(0));
  EXPECT_NEAR(p.remaining, before.remaining, kFrame * 1.01f);
  EXPECT_NEAR(p.position.z, before.position.z, 0.02f);

  // Frame time 0 and a long lifetime: it still ends, and particles that die on
  // the way are freed.
  FrameTime = 0.0f;
  e->SetLifetime(1000.0f);
  e->Resimulate();
  e->SetGrowthRate(-100.0f);
  e->Resimulate();
  EXPECT_EQ(e->GetActiveCount(), 0);
  EXPECT_EQ(e->GetFreeCount(), e->GetMaxParticles());
}

TEST_F(ParticleEmitterTest, PropertyEditsResimulateOnlyInTheEditPhase) {
  ParticleEmitter* e = MakeEmitter();
  e->SetEmitterFlags(0);
  e->Spawn();
  e->SetStartSpeed(3.0f);
  EXPECT_FLOAT_EQ(e->GetParticle(e->GetActiveIndex(0)).velocity.z, 1.0f);
  ScenePhase = 4;
  e->SetStartSpeed(3.0f);
  EXPECT_FLOAT_EQ(e->GetParticle(e->GetActiveIndex(0)).velocity.z, 3.0f);
}

TEST_F(ParticleEmitterTest, TinySpawnIntervalSpawnsAtMostCapacity) {
  ParticleEmitter* e = MakeEmitter();
  e->SetSpawnInterval(1e-9f);
  e->SetLifetime(100.0f);
  e->Update(kFrame, UPDATE_GAME);
  EXPECT_EQ(e->GetActiveCount(), 32);
  EXPECT_LT(e->GetSpawnTimer(), 1e-9f);
}

TEST_F(ParticleEmitterTest, EmitterVelocityStartsAtItsPositionAndSurvivesZeroTime) {
  ParticleEmitter* e = MakeEmitter("moving", {100, 0, 0});
  e->SetEmitterFlags(EMIT_RELATIVESPEED);
  e->Update(kFrame, UPDATE_GAME);
  EXPECT_FLOAT_EQ(e->GetEmitterVelocity().x, 0.0f);
  e->SetPos(float3(101, 0, 0));
  e->Update(0.5f, UPDATE_GAME);
  EXPECT_FLOAT_EQ(e->GetEmitterVelocity().x, 2.0f);
  e->Update(0.0f, UPDATE_GAME);
  EXPECT_FLOAT_EQ(e->GetEmitterVelocity().x, 2.0f);
  e->Spawn();
  EXPECT_NEAR(e->GetParticle(e->GetActiveIndex(0)).velocity.x, 2.0f, 1e-5f);
}

// --- drawing on the recording backend ------------------------------------------------

class ParticleDrawTest : public ModelFixture {
 protected:
  void SetUp() override {
    ModelFixture::SetUp();
    RegisterParticleEmitterClass();
  }
  void WritePng(const std::string& name, int width, int height) {
    std::vector<unsigned char> rgba(size_t(width * height * 4), 255);
    unsigned char* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(lodepng_encode32(&out, &size, rgba.data(), unsigned(width), unsigned(height)), 0u);
    temp.Write(name, std::string(reinterpret_cast<const char*>(out), size));
    std::free(out);
  }
  ParticleEmitter* Add(const char* texture = "p.png") {
    auto* e = static_cast<ParticleEmitter*>(ParticleEmitter::ClassRecord->CreateInstance());
    e->AttachAsLastChild(root);
    if (texture) {
      WritePng(texture, 64, 32);
      e->SetTextureName(texture);
    }
    e->SetEmitterFlags(0);
    e->SetGravity(0.0f);
    e->SetStartSpeed(0.0f);
    e->UpdateRenderState();
    return e;
  }
  // A live particle at the given age of a life of `life`.
  static Particle& Aged(ParticleEmitter* e, float age, float life = 1.0f) {
    e->Spawn();
    Particle& p = e->GetParticle(e->GetActiveIndex(e->GetActiveCount() - 1));
    p.lifetime = life;
    p.remaining = life - age;
    return p;
  }
};

TEST_F(ParticleDrawTest, QuadAspectComesFromTheTexture) {
  ParticleEmitter* e = Add();
  EXPECT_FLOAT_EQ(e->QuadHalfHeight(), 0.25f);
  e->Spawn();
  e->GetParticle(e->GetActiveIndex(0)).position = float3();
  e->Render();
  DeviceVertexBuffer* vb = e->GetVertexBuffer();
  EXPECT_EQ(e->GetIndexBuffer()->GetCount(), 6);
  // Tumbling quad at rotation 0: the local corners as they are.
  EXPECT_NEAR(vb->GetPosition(0).x, -0.5f, 1e-6f);
  EXPECT_NEAR(vb->GetPosition(0).y, 0.25f, 1e-6f);
  EXPECT_NEAR(vb->GetPosition(2).y, -0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(vb->GetUV(2, 0).x, 1.0f);
  EXPECT_FLOAT_EQ(vb->GetUV(2, 0).y, 1.0f);
}

TEST_F(ParticleDrawTest, FadeAlphas) {
  ParticleEmitter* e = Add();
  e->SetEmitterFlags(EMIT_FADEIN | EMIT_FADEOUT | EMIT_TWINKLE);
  e->SetFadeTime(0.5f);
  struct Case {
    float age;
    uint32 alpha;
  };
  e->SetEmitterFlags(EMIT_FADEIN | EMIT_FADEOUT);
  for (const Case& c : {Case{0.25f, 127}, Case{0.5f, 255}, Case{0.75f, 127}}) {
    Particle p = Aged(e, c.age);
    EXPECT_EQ(e->ParticleColour(p, true) >> 24, c.alpha) << c.age;
  }
  // Twinkle blanks the first tenth of every fifth of a second.
  e->SetEmitterFlags(EMIT_TWINKLE);
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.05f), true) >> 24, 0u);
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.05f), false) >> 24, 255u);
  // fadetime 0 turns fades and twinkle off.
  e->SetFadeTime(0.0f);
  e->SetEmitterFlags(EMIT_FADEIN | EMIT_FADEOUT | EMIT_TWINKLE);
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.05f), true) >> 24, 255u);
}

TEST_F(ParticleDrawTest, FadesReachTheVertexColours) {
  ParticleEmitter* e = Add();
  e->SetEmitterFlags(EMIT_FADEIN | EMIT_FADEOUT);
  e->SetFadeTime(0.5f);
  e->SetColor(0x204060);
  const float ages[] = {0.25f, 0.5f, 0.75f};
  const uint32 alphas[] = {127, 255, 127};
  for (float age : ages) Aged(e, age);
  e->Render();
  for (int q = 0; q < 3; ++q)
    for (int v = 0; v < 4; ++v) EXPECT_EQ(e->GetVertexBuffer()->GetColor(4 * q + v, 0), alphas[q] << 24 | 0x204060u);
}

TEST_F(ParticleDrawTest, ColourBlends) {
  ParticleEmitter* e = Add();
  e->SetColor(0xFFFFFF);
  e->SetBlendColor(0xFF000000u);
  e->SetEmitterFlags(EMIT_COLORBLENDTIME);
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.5f), true), 0xFF7E7E7Eu);
  // A life of 0 counts as over: the blend colour, no NaN.
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.0f, 0.0f), true) & 0xFFFFFF, 0u);
  // A flat box blends half-way.
  e->SetEmitterFlags(EMIT_COLORBLENDPOS);
  e->SetEmitterSize(float3(1, 1, 0));
  EXPECT_EQ(e->ParticleColour(Aged(e, 0.0f), true) & 0xFFFFFF, 0x7F7F7Fu);
}

TEST_F(ParticleDrawTest, TrailWithoutVelocityStaysFinite) {
  ParticleEmitter* e = Add();
  e->SetEmitterFlags(EMIT_TRAIL | EMIT_ROTFROMSPEED);
  e->Spawn();
  e->Render();
  for (int v = 0; v < 4; ++v) {
    const float3 p = e->GetVertexBuffer()->GetPosition(v);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << v;
  }
}

TEST_F(ParticleDrawTest, RibbonsJoinParticlesNewestFirst) {
  ParticleEmitter* e = Add();
  e->SetEmitterFlags(EMIT_RIBBON);
  e->SetLifetime(10.0f);
  e->Spawn();
  e->Render();
  EXPECT_EQ(e->GetIndexBuffer()->GetCount(), 0) << "a ribbon of one draws nothing";
  for (int i = 0; i < 4; ++i) {
    e->Spawn();
    e->GetParticle(e->GetActiveIndex(e->GetActiveCount() - 1)).position = float3(0, float(e->GetActiveCount()), 0);
  }
  e->GetParticle(e->GetActiveIndex(0)).position = float3(0, 1, 0);
  // The oldest but one dies: the strip still runs 5, 4, 3, 1.
  e->GetParticle(e->GetActiveIndex(1)).remaining = 0.001f;
  e->Update(0.01f, UPDATE_GAME);
  ASSERT_EQ(e->GetActiveCount(), 4);
  e->Render();
  EXPECT_EQ(e->GetIndexBuffer()->GetCount(), 6 * 3);
  const float ys[] = {5, 4, 3, 1};
  for (int s = 0; s < 3; ++s) {
    EXPECT_FLOAT_EQ(e->GetVertexBuffer()->GetPosition(4 * s).y, ys[s + 1]) << s;
    EXPECT_FLOAT_EQ(e->GetVertexBuffer()->GetPosition(4 * s + 2).y, ys[s]) << s;
  }
}

TEST_F(ParticleDrawTest, NoTextureDrawsNothing) {
  ParticleEmitter* e = Add(nullptr);
  e->Spawn();
  const int before = e->GetIndexBuffer()->GetCount();
  e->Render();
  EXPECT_EQ(e->GetIndexBuffer()->GetCount(), before);
}

TEST_F(ParticleDrawTest, DepthSortIsFarthestFirstAndStable) {
  ParticleEmitter* e = Add();
  e->SetLifetime(10.0f);
  const float zs[] = {1, 5, 3, 5};
  for (float z : zs) Aged(e, 0.0f, 10.0f).position = float3(0, 0, z);
  std::vector<int> before;
  for (int i = 0; i < 4; ++i) before.push_back(e->GetActiveIndex(i));
  e->DepthSort(float3(0, 0, 1), float3(0, 0, -10));
  EXPECT_EQ(e->GetActiveIndex(0), before[1]);
  EXPECT_EQ(e->GetActiveIndex(1), before[3]);
  EXPECT_EQ(e->GetActiveIndex(2), before[2]);
  EXPECT_EQ(e->GetActiveIndex(3), before[0]);
  EXPECT_FLOAT_EQ(e->GetParticle(before[1]).depth, 15.0f);
}

}  // namespace

// Particle emitters on the OpenGL backend, headless on Mesa's software
// renderer, against golden 128 x 128 PNGs (see device/GoldenImage.h): fading
// camera-facing billboards, velocity trails, a ribbon and a SCREEN emitter.
// The particles come from seeded generators, so every run draws the same
// picture. Fails, never skips, without a context.
#include <gtest/gtest.h>

#include <cmath>

#include "GlSceneFixture.h"
#include "render/ParticleEmitter.h"
#include "scene/SceneGlobals.h"

namespace {

class ParticleGlTest : public GlSceneTest {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    RegisterParticleEmitterClass();
  }

  // An emitter of "dot.png" below the root, without gravity and fog.
  ParticleEmitter* Add(float3 pos, uint32 flags) {
    auto* e = static_cast<ParticleEmitter*>(ParticleEmitter::ClassRecord->CreateInstance());
    e->SetTextureName("dot.png");
    e->SetPos(pos);
    e->SetEmitterFlags(flags);
    e->SetRenderFlagBits(RENDER_FOG, false);
    e->SetGravity(0.0f);
    e->AttachAsLastChild(root);
    return e;
  }
  // Frames of 1/30 s.
  static void Step(ParticleEmitter* e, int frames) {
    for (int i = 0; i < frames; ++i) e->Update(1.0f / 30.0f, UPDATE_GAME);
  }

  // A white disc with a soft edge on transparent black.
  static uint32 Dot(int column, int row) {
    const float dx = (float(column) - 7.5f) / 8.0f, dy = (float(row) - 7.5f) / 8.0f;
    const float d = dx * dx + dy * dy;
    const uint32 a = d >= 1.0f ? 0u : uint32((1.0f - d) * 255.0f);
    return a << 24 | 0xFFFFFF;
  }
};

TEST_F(ParticleGlTest, FadingBillboards) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({0, -1, 0}, EMIT_ACTIVE | EMIT_BILLBOARD | EMIT_FADEIN | EMIT_FADEOUT | EMIT_COLORBLENDTIME);
  e->SetColor(0xFFE040);
  e->SetBlendColor(0xFF2040E0);
  e->SetBlendMode(BLEND_ADD);
  e->SetDirSpread(0.6f);
  e->SetStartSpeed(1.5f);
  e->SetStartSize(0.4f);
  e->SetLifetime(1.5f);
  e->SetFadeTime(0.4f);
  e->SetSpawnInterval(0.05f);
  quaternion up;
  up.FromAxisAngle(-1.5708f, float3(1, 0, 0));
  e->SetOrient(up);
  Step(e, 45);
  ExpectFrame("particles_billboards");
}

TEST_F(ParticleGlTest, Trails) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({-1, -0.5f, 0}, EMIT_ACTIVE | EMIT_TRAIL | EMIT_FADEOUT);
  e->SetColor(0x60FFA0);
  e->SetBlendMode(BLEND_ADD);
  e->SetDirSpread(0.5f);
  e->SetStartSpeed(2.0f);
  e->SetStartSize(0.3f);
  e->SetTrailLength(1.5f);
  e->SetSpawnInterval(0.1f);
  e->SetGravity(-1.0f);
  quaternion right;
  right.FromAxisAngle(1.2f, float3(0, 1, 0));
  e->SetOrient(right);
  Step(e, 40);
  ExpectFrame("particles_trails");
}

TEST_F(ParticleGlTest, ARibbon) {
  // A band: opaque along u, soft towards both v edges.
  WriteImage("dot.png", 16, 16, [](int, int row) -> uint32 {
    const float d = std::fabs(float(row) - 7.5f) / 8.0f;
    return uint32((1.0f - d * d) * 255.0f) << 24 | 0xFFFFFF;
  });
  ParticleEmitter* e = Add({0, 0, 0}, EMIT_ACTIVE | EMIT_BILLBOARD | EMIT_FADEOUT | EMIT_RIBBON);
  e->SetColor(0xFF8040);
  e->SetStartSpeed(0.0f);
  e->SetSpawnInterval(0.1f);
  e->SetLifetime(1.2f);
  e->SetFadeTime(0.6f);
  // The emitter sweeps a curve; the ribbon follows where it has been.
  for (int i = 0; i < 36; ++i) {
    const float t = float(i) / 30.0f;
    e->SetPos(float3(0.8f * std::sin(t * 5.0f), -1.2f + 2.0f * t, 0));
    Step(e, 1);
  }
  ExpectFrame("particles_ribbon");
}

TEST_F(ParticleGlTest, AScreenEmitter) {
  WriteImage("dot.png", 16, 16, &Dot);
  ParticleEmitter* e = Add({64, 100, 0}, EMIT_ACTIVE | EMIT_FADEOUT);
  e->SetMatrixMode(MATRIX_SCREEN);
  e->SetRenderType(RT_2D);
  e->SetColor(0x80C0FF);
  e->SetEmitterSize(float3(40, 4, 0));
  e->SetStartSize(12.0f);
  e->SetStartSpeed(-60.0f);
  e->SetDirSpread(0.3f);
  e->SetSpawnInterval(0.05f);
  Step(e, 30);
  ExpectFrame("particles_screen");
}

}  // namespace

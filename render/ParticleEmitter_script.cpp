// Class registration of ParticleEmitter: its properties, script methods and
// named constants.
#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/Property.h"
#include "core/ResourceProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/VectorProperty.h"
#include "render/ParticleEmitter.h"

namespace {

// Registers the ParticleEmitter class with the class system. The registration sets the class's
// parent, category and editor-update flag, then adds its properties, three script methods and its
// EMIT_ constants. The template helper binds a getter and setter pair, given as template
// arguments, into a float property and sets that property's default. RegisterParticleEmitterClass
// runs its body only once, because a non-null ClassRecord makes it return early. It registers
// RenderObject first, since the parent's ClassRecord must exist before SetParent reads it.
template <float (ParticleEmitter::*Get)() const, void (ParticleEmitter::*Set)(float)>
void AddEmitterFloat(ClassType* type, const char* descriptor, float value) {
  type->AddProperty(descriptor, new FloatProperty, Getter<Get>, Setter<Set>)->SetDefault(value);
}

}  // namespace

void RegisterParticleEmitterClass() {
  if (ParticleEmitter::ClassRecord) return;
  // The parent class must be registered first, because SetParent below reads
  // RenderObject::ClassRecord.
  RegisterRenderObjectClass();
  // The factory lambda creates a ParticleEmitter and returns it as an Entity. The ClassType is
  // also given the address of ClassRecord.
  auto* type = new ClassType(
      "ParticleEmitter", [] { return static_cast<Entity*>(new ParticleEmitter); }, &ParticleEmitter::ClassRecord);
  ParticleEmitter::ClassRecord = type;
  type->SetParent(RenderObject::ClassRecord);
  type->SetCategory("Gfx");
  // ORs the editor-update flag into the flags the new type already has, so those flags are kept.
  type->SetFlags(type->GetFlags() | CLASS_UPDATE_IN_EDITOR);

  using P = ParticleEmitter;
  // The texture is the only property here that gets no default.
  type->AddProperty("texture:bmp", new ResourceProperty, Getter<&P::GetTextureName>, Setter<&P::SetTextureName>);
  type->AddProperty("emittersize", new Vector3fProperty, Getter<&P::GetEmitterSize>, Setter<&P::SetEmitterSize>)
      ->SetDefault(float3(0.1f, 0.1f, 0.1f));
  AddEmitterFloat<&P::GetGrowthRate, &P::SetGrowthRate>(type, "growthrate", 0.0f);
  AddEmitterFloat<&P::GetStartSize, &P::SetStartSize>(type, "startsize", 1.0f);
  AddEmitterFloat<&P::GetTrailLength, &P::SetTrailLength>(type, "traillength", 0.25f);
  AddEmitterFloat<&P::GetDirSpread, &P::SetDirSpread>(type, "dirspread:0,1", 0.0f);
  AddEmitterFloat<&P::GetStartSpeed, &P::SetStartSpeed>(type, "startspeed", 1.0f);
  AddEmitterFloat<&P::GetSpeedSpread, &P::SetSpeedSpread>(type, "speedspread:0,1", 0.0f);
  AddEmitterFloat<&P::GetRotSpeed, &P::SetRotSpeed>(type, "rotspeed:,,,0.01", 0.0f);
  AddEmitterFloat<&P::GetGravity, &P::SetGravity>(type, "gravity:", 0.1f);
  AddEmitterFloat<&P::GetFriction, &P::SetFriction>(type, "friction:0,1", 0.0f);
  AddEmitterFloat<&P::GetSpawnInterval, &P::SetSpawnInterval>(type, "spawninterval:0,", 0.1f);
  AddEmitterFloat<&P::GetFadeTime, &P::SetFadeTime>(type, "fadetime:0,", 1.0f);
  AddEmitterFloat<&P::GetLifetime, &P::SetLifetime>(type, "lifetime:0,", 1.0f);
  AddEmitterFloat<&P::GetLifetimeSpread, &P::SetLifetimeSpread>(type, "lifetimespread:0,", 0.0f);
  AddEmitterFloat<&P::GetEmittingTime, &P::SetEmittingTime>(type, "emittingtime:0,", 0.0f);
  type->AddProperty("maxparticles", new IntProperty, Getter<&P::GetMaxParticles>, Setter<&P::SetMaxParticles>)
      ->SetDefault(32);
  // The default sets only the active and fadeout bits, so a new emitter starts emitting and its
  // particles fade out.
  type->AddProperty(
          "emitterflags:active,relativespeed,depthsort,billboard,randomrotstart,trail,fadein,fadeout,colorblendtime,"
          "colorblendpos,rotfromspeed,relative,perparticleblur,inverserotdir,interpolatepos,twinkle,ribbon,ribbon_tile",
          new BitfieldProperty, Getter<&P::GetEmitterFlags>, Setter<&P::SetEmitterFlags>)
      ->SetDefault(uint32(EMIT_ACTIVE | EMIT_FADEOUT));
  type->AddProperty("blendcolor", new ColorProperty, Getter<&P::GetBlendColor>, Setter<&P::SetBlendColor>)
      ->SetDefault(0xFF000000u);
  AddWitnessProperties<P, 1>(type, "witness");

  // Each signature string gives the script-visible name, its arguments and, after the colon, its
  // return type.
  type->AddMethod("Spawn()", Native<&P::Spawn>, FUNCTION_METHOD);
  type->AddMethod("SetActive(bool)", Native<&P::SetActive>, FUNCTION_METHOD);
  type->AddMethod("GetActive():bool", Native<&P::GetActive>, FUNCTION_METHOD);

  // The array is static, so it is built once and outlives this call. It lists script constants for
  // the flag names from active through inverserotdir; the later names in the emitterflags list
  // have no constant here.
  static const NamedConstant kConstants[] = {
      {"EMIT_ACTIVE", EMIT_ACTIVE},
      {"EMIT_RELATIVESPEED", EMIT_RELATIVESPEED},
      {"EMIT_DEPTHSORT", EMIT_DEPTHSORT},
      {"EMIT_BILLBOARD", EMIT_BILLBOARD},
      {"EMIT_RANDOMROTSTART", EMIT_RANDOMROTSTART},
      {"EMIT_TRAIL", EMIT_TRAIL},
      {"EMIT_FADEIN", EMIT_FADEIN},
      {"EMIT_FADEOUT", EMIT_FADEOUT},
      {"EMIT_COLORBLENDTIME", EMIT_COLORBLENDTIME},
      {"EMIT_COLORBLENDPOS", EMIT_COLORBLENDPOS},
      {"EMIT_ROTFROMSPEED", EMIT_ROTFROMSPEED},
      {"EMIT_RELATIVE", EMIT_RELATIVE},
      {"EMIT_PERPARTICLEBLUR", EMIT_PERPARTICLEBLUR},
      {"EMIT_INVERSEROTDIR", EMIT_INVERSEROTDIR},
  };
  type->AddConstants(kConstants);
}

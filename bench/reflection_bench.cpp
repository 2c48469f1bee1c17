// The reflection hot paths against what C++ offers for the same job:
//   - the class-code is-a test (Entity::CastToClass) against dynamic_cast on a
//     six-level hierarchy, for a hit and for a miss;
//   - a three-argument native call through ScriptFunction::Call (argument block
//     unpacked by the typed binding) against a direct call of the same method.
#include <benchmark/benchmark.h>

#include "core/ClassType.h"
#include "core/Entity.h"
#include "core/GlobalState.h"
#include "core/ScriptFunction.h"

namespace {

// Six levels below Entity, each with its class record, plus a sibling branch.
#define LEVEL(Name, Base)                                         \
  struct Name : Base {                                            \
    static ClassType* ClassRecord;                                \
    ClassType* GetClass() const override { return ClassRecord; } \
  };                                                              \
  ClassType* Name::ClassRecord = nullptr;

LEVEL(Level1, Entity)
LEVEL(Level2, Level1)
LEVEL(Level3, Level2)
LEVEL(Level4, Level3)
LEVEL(Level5, Level4)
LEVEL(Level6, Level5)
LEVEL(Sibling3, Level2)
#undef LEVEL

struct Mixer : Level6 {
  __attribute__((noipa)) float Mix(float a, float b, int steps) { return a + (b - a) * float(steps) * 0.125f; }
};

template <typename T>
void Register(const char* name, ClassType* parent) {
  T::ClassRecord = new ClassType(name, nullptr, &T::ClassRecord);
  T::ClassRecord->SetParent(parent);
}

struct Classes {
  Classes() {
    RegisterCoreSubsystem();
    ResetGlobalState();
    RegisterEntityClass();
    Register<Level1>("Level1", Entity::ClassRecord);
    Register<Level2>("Level2", Level1::ClassRecord);
    Register<Level3>("Level3", Level2::ClassRecord);
    Register<Level4>("Level4", Level3::ClassRecord);
    Register<Level5>("Level5", Level4::ClassRecord);
    Register<Level6>("Level6", Level5::ClassRecord);
    Register<Sibling3>("Sibling3", Level2::ClassRecord);
    mix = Level6::ClassRecord->AddMethod("Mix(float,float,int):float", Native<&Mixer::Mix>, FUNCTION_METHOD);
  }
  ScriptFunction* mix = nullptr;
};

Classes& Setup() {
  static Classes classes;
  return classes;
}

void BM_IsA_ClassCode_Hit(benchmark::State& state) {
  Setup();
  Mixer object;
  Entity* entity = &object;
  benchmark::DoNotOptimize(entity);
  for (auto _ : state) benchmark::DoNotOptimize(entity->CastToClass(Level3::ClassRecord));
}
BENCHMARK(BM_IsA_ClassCode_Hit);

void BM_IsA_DynamicCast_Hit(benchmark::State& state) {
  Mixer object;
  Entity* entity = &object;
  benchmark::DoNotOptimize(entity);
  for (auto _ : state) benchmark::DoNotOptimize(dynamic_cast<Level3*>(entity));
}
BENCHMARK(BM_IsA_DynamicCast_Hit);

void BM_IsA_ClassCode_Miss(benchmark::State& state) {
  Setup();
  Mixer object;
  Entity* entity = &object;
  benchmark::DoNotOptimize(entity);
  for (auto _ : state) benchmark::DoNotOptimize(entity->CastToClass(Sibling3::ClassRecord));
}
BENCHMARK(BM_IsA_ClassCode_Miss);

void BM_IsA_DynamicCast_Miss(benchmark::State& state) {
  Mixer object;
  Entity* entity = &object;
  benchmark::DoNotOptimize(entity);
  for (auto _ : state) benchmark::DoNotOptimize(dynamic_cast<Sibling3*>(entity));
}
BENCHMARK(BM_IsA_DynamicCast_Miss);

void BM_Call_ScriptFunction(benchmark::State& state) {
  ScriptFunction* mix = Setup().mix;
  Mixer object;
  Word block[4] = {0, FloatToWord(1.0f), FloatToWord(3.0f), 2};
  for (auto _ : state) {
    benchmark::DoNotOptimize(block);
    mix->Call(&object, block);
    benchmark::DoNotOptimize(block[0]);
  }
}
BENCHMARK(BM_Call_ScriptFunction);

void BM_Call_Direct(benchmark::State& state) {
  Mixer object;
  Mixer* target = &object;
  float a = 1.0f, b = 3.0f;
  int steps = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(steps);
    benchmark::DoNotOptimize(target->Mix(a, b, steps));
  }
}
BENCHMARK(BM_Call_Direct);

}  // namespace

#include "scene/SceneFileTestClasses.h"

#include <cstdio>

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/String64Property.h"
#include "core/StringProperty.h"
#include "core/VectorProperty.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {

ClassType* Thing::ClassRecord = nullptr;
ClassType* Gadget::ClassRecord = nullptr;
ClassType* VersionProbe::ClassRecord = nullptr;
ClassType* Nest::ClassRecord = nullptr;

void VersionProbe::UpdateVersion(int step) { steps.push_back({step, ScenePhase}); }

void VersionProbe::InitSelf() { ++initCalls; }

void Nest::SetFile(const char* text) {
  file = text ? text : "";
  if (!file.empty()) LoadSceneFile(file.c_str(), 0, SCENE_KEEP_UNMAPPED_IDS, this, nullptr, nullptr);
}

namespace {

template <typename T>
void SetDefault(Property* property, T value) {
  property->SetDefault(value);
}

}  // namespace

void RegisterSceneFileTestClasses() {
  RegisterNodeClass();
  int nodeRef = VT_ENTITY_OF_CLASS + Node::ClassRecord->GetClassIndex();

  auto* thing = new ClassType("Thing", [] { return static_cast<Entity*>(new Thing); }, &Thing::ClassRecord);
  Thing::ClassRecord = thing;
  thing->SetParent(Node::ClassRecord);
  SetDefault(thing->AddProperty("count", new IntProperty, Getter<&Thing::count>, Setter<&Thing::count>), 0);
  SetDefault(thing->AddProperty("speed:0,10,,0.01", new FloatProperty, Getter<&Thing::speed>,
                                Setter<&Thing::speed>),
             1.0f);
  SetDefault(thing->AddProperty("offset", new Vector3fProperty, Getter<&Thing::offset>, Setter<&Thing::offset>),
             float3{0, 0, 0});
  thing->AddProperty("label", new StringProperty, Getter<&Thing::GetLabel>, Setter<&Thing::SetLabel>);
  thing->AddProperty("tag", new String64Property, Getter<&Thing::tag>, Setter<&Thing::tag>);
  SetDefault(thing->AddProperty("target", new RefProperty(nodeRef), Getter<&Thing::GetTarget>,
                                Setter<&Thing::SetTarget>),
             ObjectId(0));
  Property* secret = thing->AddProperty("secret", new IntProperty, Getter<&Thing::secret>, Setter<&Thing::secret>);
  SetDefault(secret, 0);
  secret->SetStateFlags(secret->GetStateFlags() | PROPERTY_SCRIPT_STATE);

  auto* gadget = new ClassType("Gadget", [] { return static_cast<Entity*>(new Gadget); }, &Gadget::ClassRecord);
  Gadget::ClassRecord = gadget;
  gadget->SetParent(thing);
  SetDefault(gadget->AddProperty("power", new IntProperty, Getter<&Gadget::power>, Setter<&Gadget::power>), 0);

  auto* probe = new ClassType("Probe", [] { return static_cast<Entity*>(new VersionProbe); }, &VersionProbe::ClassRecord);
  VersionProbe::ClassRecord = probe;
  probe->SetParent(Node::ClassRecord);
  probe->AddMethod("init_self()", Native<&VersionProbe::InitSelf>, FUNCTION_METHOD);

  auto* nest = new ClassType("Nest", [] { return static_cast<Entity*>(new Nest); }, &Nest::ClassRecord);
  Nest::ClassRecord = nest;
  nest->SetParent(Node::ClassRecord);
  nest->AddProperty("file", new StringProperty, Getter<&Nest::GetFile>, Setter<&Nest::SetFile>);
}

SampleTree BuildSampleTree() {
  SampleTree tree;
  tree.root = MakeNode<Thing>("scene", nullptr);
  tree.plain = MakeNode<Node>("plain", tree.root);
  tree.a = MakeNode<Gadget>("a", tree.root);
  tree.b = MakeNode<Thing>("b", tree.a);
  tree.c = MakeNode<Thing>("c", tree.root);
  tree.a->power = 3;
  tree.a->SetLabel("first line\nsecond line\nthird line");
  tree.a->SetTarget(tree.c->GetId() | (9u << 28));
  tree.b->offset = {1, -2, 0.5f};
  std::snprintf(tree.b->tag, sizeof tree.b->tag, "T-4");
  tree.b->SetTarget(tree.a->GetId());
  tree.b->secret = 9;
  tree.c->speed = 2.5f;
  std::snprintf(tree.c->tag, sizeof tree.c->tag, "short");
  tree.c->SetTarget(tree.root->GetId());
  return tree;
}

}  // namespace scenefile_test

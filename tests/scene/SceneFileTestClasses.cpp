#include "scene/SceneFileTestClasses.h"
#include "scene/SceneSubsystem.h"

#include "core/ClassType.h"
#include "core/FloatProperty.h"
#include "core/GlobalState.h"
#include "core/MemoryReader.h"
#include "core/RefProperty.h"
#include "core/ScalarProperty.h"
#include "core/ScriptFunction.h"
#include "core/String64Property.h"
#include "core/StringProperty.h"
#include "core/StringWriter.h"
#include "core/VectorProperty.h"
#include "scene/NamedEvents.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileWriter.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace scenefile_test {

ClassType* Thing::ClassRecord = nullptr;
ClassType* Gadget::ClassRecord = nullptr;
ClassType* Probe::ClassRecord = nullptr;
ClassType* Nest::ClassRecord = nullptr;

void Probe::UpdateVersion(int step) { steps.push_back({step, ScenePhase}); }

void Probe::InitSelf() { ++initCalls; }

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

  auto* probe = new ClassType("Probe", [] { return static_cast<Entity*>(new Probe); }, &Probe::ClassRecord);
  Probe::ClassRecord = probe;
  probe->SetParent(Node::ClassRecord);
  probe->AddMethod("init_self()", Native<&Probe::InitSelf>, FUNCTION_METHOD);

  auto* nest = new ClassType("Nest", [] { return static_cast<Entity*>(new Nest); }, &Nest::ClassRecord);
  Nest::ClassRecord = nest;
  nest->SetParent(Node::ClassRecord);
  nest->AddProperty("file", new StringProperty, Getter<&Nest::GetFile>, Setter<&Nest::SetFile>);
}

void SceneFileFixture::SetUp() {
  FileSystemFixture::SetUp();
  RegisterSceneSubsystem();
  ResetGlobalState();
  RegisterSceneFileTestClasses();
}

void SceneFileFixture::TearDown() {
  // Every tree a test left behind goes before the classes do.
  if (Node::ClassRecord) {
    std::vector<Node*> roots;
    for (int i = 0; i < Node::ClassRecord->GetNumInstances(); ++i) {
      auto* node = static_cast<Node*>(Node::ClassRecord->GetInstance(i));
      if (!node->GetParent()) roots.push_back(node);
    }
    for (Node* node : roots) node->Destroy();
  }
  ResetGlobalState();
  FileSystemFixture::TearDown();
}

std::string SceneFileFixture::SceneText(Node* node, uint32 flags, int idSystem) {
  StringWriter text;
  SceneFileWriter writer;
  writer.Open(&text, "", flags);
  WriteSceneHeader(writer, SceneVersion, GlobalId(), idSystem, (flags & SCENE_INCLUDE_BRANCHES) != 0, nullptr);
  WriteSubTree(writer, node, idSystem, flags);
  return text.GetText();
}

Node* SceneFileFixture::LoadText(const std::string& text, int idSystem, uint32 flags, Node* parent,
                                 std::vector<Node*>* created) {
  MemoryReader reader(text.data(), int(text.size()));
  SceneLoader loader("memory.scene", idSystem, flags, parent, created, nullptr);
  return loader.Load(reader);
}

}  // namespace scenefile_test

// Loading and saving whole trees: round trips, renumbering, the id flags,
// merging, unresolved references, clones, versions, class conversion and
// failed saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "common/DialogAnswerer.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/NestedProfiler.h"
#include "scene/NodeClassConversion.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileTestClasses.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace {

using namespace scenefile_test;

class SceneLoaderTest : public SceneFileFixture {
 protected:
  // root "scene" (Thing)
  //   a (Gadget): power 3, label over two lines, target -> c with suffix 9 (negative as a plain word)
  //     b (Thing): offset, target -> a
  //   c (Thing): speed 2.5, target -> root
  void BuildScene() {
    root = Make<Thing>("scene", nullptr);
    a = Make<Gadget>("a", root);
    b = Make<Thing>("b", a);
    c = Make<Thing>("c", root);
    a->power = 3;
    a->SetLabel("first line\nsecond line");
    b->offset = {1, 2, 3};
    c->speed = 2.5f;
    std::snprintf(c->tag, sizeof c->tag, "short");
    a->SetTarget(c->GetId() | (9u << 28));
    b->SetTarget(a->GetId());
    c->SetTarget(root->GetId());
  }

  // The values BuildScene gave, found again in a loaded copy.
  void ExpectSceneValues(Thing* scene) {
    std::vector<Node*> top = Children(scene);
    ASSERT_EQ(top.size(), 2u);
    auto* la = static_cast<Gadget*>(top[0]);
    auto* lc = static_cast<Thing*>(top[1]);
    auto* lb = static_cast<Thing*>(la->GetFirstChild());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(la->power, 3);
    EXPECT_EQ(la->label, "first line\nsecond line");
    EXPECT_EQ(la->GetTarget(), lc->GetId() | (9u << 28));
    EXPECT_EQ(lb->TargetNode(), la);
    EXPECT_FLOAT_EQ(lb->offset.z, 3.0f);
    EXPECT_EQ(lc->TargetNode(), scene);
    EXPECT_FLOAT_EQ(lc->speed, 2.5f);
    EXPECT_STREQ(lc->tag, "short");
  }

  static std::vector<Node*> Children(Node* node) {
    std::vector<Node*> out;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) out.push_back(child);
    return out;
  }

  Thing* root = nullptr;
  Gadget* a = nullptr;
  Thing* b = nullptr;
  Thing* c = nullptr;
};

struct RoundTripCase {
  uint32 saveFlags;
  uint32 loadFlags;
};

TEST_F(SceneLoaderTest, SavedSceneLoadsIntoAFreshWorldAndSavesIdentically) {
  // Ids as paths, and as plain signed numbers (the scene commands' two forms).
  for (RoundTripCase rt : {RoundTripCase{0x803, 0x1}, RoundTripCase{0x823, 0x21}}) {
    SCOPED_TRACE(rt.saveFlags);
    BuildScene();
    ASSERT_TRUE(SaveSceneFile("first.scene", root, 0, rt.saveFlags));
    if (rt.saveFlags & SCENE_PLAIN_IDS) {
      EXPECT_NE(temp.Read("first.scene").find("\ttarget = -"), std::string::npos);
    }
    root->Destroy();
    IdRegistry::Reset();

    Node* loaded = LoadSceneFile("first.scene", 0, rt.loadFlags, nullptr, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SaveSceneFile("second.scene", loaded, 0, rt.saveFlags));
    EXPECT_EQ(temp.Read("second.scene"), temp.Read("first.scene"));
    ExpectSceneValues(static_cast<Thing*>(loaded));
    loaded->Destroy();
    IdRegistry::Reset();
  }
}

TEST_F(SceneLoaderTest, LoadingTwiceRenumbersTheSecondCopy) {
  BuildScene();
  std::string text = SceneText(a, SCENE_WRITE_ROOT);
  Thing* holder = Make<Thing>("holder", nullptr);

  std::vector<Node*> created;
  Node* first = LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  Node* second = LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(created, (std::vector<Node*>{first, second}));
  // The written ids are all taken by the originals: both copies got new ones.
  EXPECT_NE(first->GetId(), a->GetId());
  EXPECT_NE(second->GetId(), first->GetId());

  for (Node* copy : {first, second}) {
    auto* ca = static_cast<Gadget*>(copy);
    auto* cb = static_cast<Thing*>(ca->GetFirstChild());
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->GetParent(), ca);
    // Inside references follow the renumbering; the one to c (outside the
    // text) is kept as written.
    EXPECT_EQ(cb->TargetNode(), ca);
    EXPECT_EQ(ca->GetTarget(), c->GetId() | (9u << 28));
  }
  EXPECT_EQ(a->GetFirstChild(), b);
}

TEST_F(SceneLoaderTest, ForcedIdsAndReusedObjects) {
  Thing* holder = Make<Thing>("holder", nullptr);
  Thing* old5 = Make<Thing>("old5", holder);
  ASSERT_EQ(old5->GetId(), 2u);
  old5->count = 1;

  // Forced: the loaded object takes id 2 from the node that held it.
  Node* forced = LoadText("version = 41\nobj2 {\n\tclass = \"Thing\"\n\tcount = 7\n}\n", 0,
                          SCENE_KEEP_UNMAPPED_IDS | SCENE_FORCE_IDS, holder);
  ASSERT_NE(forced, nullptr);
  EXPECT_NE(forced, old5);
  EXPECT_EQ(forced->GetId(), 2u);
  EXPECT_EQ(FindNodeById(2), forced);

  // Reused: an object of the same class under the written id takes the lines;
  // one of another class is replaced.
  Thing* keep = Make<Thing>("keep", holder);
  Thing* swap = Make<Thing>("swap", holder);
  ObjectId keepId = keep->GetId();
  std::string text = "version = 41\nobj" + std::to_string(keepId) + " {\n\tclass = \"thing\"\n\tcount = 9\n}\nobj" +
                     std::to_string(swap->GetId()) + " {\n\tclass = \"Gadget\"\n\tpower = 4\n}\n";
  int things = Thing::ClassRecord->GetNumInstances();
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_REUSE_OBJECTS, holder);
  EXPECT_EQ(keep->count, 9);
  EXPECT_EQ(FindNodeById(keepId), keep);
  EXPECT_EQ(Thing::ClassRecord->GetNumInstances(), things);  // swap went, a Gadget came
  EXPECT_EQ(Gadget::ClassRecord->GetNumInstances(), 1);
}

TEST_F(SceneLoaderTest, MergeMatchesSameNameChildren) {
  Thing* holder = Make<Thing>("holder", nullptr);
  Thing* door = Make<Thing>("door", holder);
  Gadget* lamp = Make<Gadget>("lamp", holder);
  door->count = 1;
  door->speed = 3.0f;
  // The file: door counts 5 and leaves its speed at the default, lamp is a
  // plain Thing, window exists only in the file.
  Thing* source = Make<Thing>("source", nullptr);
  Make<Thing>("door", source)->count = 5;
  Make<Thing>("lamp", source)->count = 6;
  Make<Thing>("window", source)->count = 8;
  std::string text = SceneText(source, 0);

  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_MERGE, holder);
  EXPECT_EQ(door->count, 5);
  EXPECT_FLOAT_EQ(door->speed, 3.0f);  // not in the file: kept
  EXPECT_EQ(lamp->count, 6);           // a derived class matches
  ASSERT_EQ(holder->GetNumChildren(), 3);
  auto* window = static_cast<Thing*>(holder->GetChildByName("window"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->count, 8);
}

TEST_F(SceneLoaderTest, UnresolvedReferencesAreRetriedAfterNestedLoadsAndReportedOnce) {
  temp.Write("inner.scene", "version = 41\nidsystem = 0\nobj77 {\n\tclass = \"Thing\"\n\tname = \"inner\"\n}\n");
  std::string outer =
      "version = 41\nidsystem = 0\n"
      "obj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\ttarget = 77-3\n}\n"
      "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\ttarget = 99\n}\n"
      "obj3 {\n\tclass = \"Nest\"\n\tname = \"n\"\n\tfile = \"inner.scene\"\n}\n";
  Thing* holder = Make<Thing>("holder", nullptr);
  std::vector<Node*> created;
  LoadText(outer, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_EQ(created.size(), 3u);
  auto* first = static_cast<Thing*>(created[0]);
  auto* second = static_cast<Thing*>(created[1]);
  Node* inner = FindNodeById(77);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetParent(), created[2]);
  EXPECT_EQ(first->GetTarget(), 77u | (3u << 28));
  EXPECT_EQ(second->GetTarget(), 0u);

  LogRecorder log;
  DialogAnswerer::Instance().Expect(0);
  EXPECT_EQ(ReportMissingReferences(), 1);
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Warning");
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text,
            "Some references were not found. This usually happens when a branch is used in different scenes.\n"
            "If you save the scene without rectifying this, the references may be lost.\n"
            "Check the log panel for details.");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].channel, "system");
  EXPECT_EQ(log.Lines()[0].text, "0." + std::to_string(second->GetId()) + ": Id 99 not found, referenced by " +
                                     std::to_string(second->GetId()) + " (branch: none)");
}

TEST_F(SceneLoaderTest, ClonesPointIntoTheCopyAndOptionallyOutside) {
  BuildScene();
  for (bool keepOutside : {true, false}) {
    SCOPED_TRACE(keepOutside);
    auto* copy = static_cast<Gadget*>(CloneSubTree(a, keepOutside, false, false));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_NE(copy->GetId(), a->GetId());
    auto* copyB = static_cast<Thing*>(copy->GetFirstChild());
    ASSERT_NE(copyB, nullptr);
    EXPECT_NE(copyB, b);
    EXPECT_EQ(copyB->TargetNode(), copy);  // inside: into the copy
    EXPECT_EQ(copy->GetTarget(), keepOutside ? (c->GetId() | (9u << 28)) : 0u);
    EXPECT_EQ(copy->label, a->label);
    copy->Destroy();
  }
  Node* alone = CloneSubTree(a, true, true, false);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GetFirstChild(), nullptr);
  alone->Destroy();
}

TEST_F(SceneLoaderTest, LargeClonesAndLoadsKeepEveryNode) {
  Thing* top = Make<Thing>("top", nullptr);
  const int kNodes = 1500;
  std::string label(1024, 'q');
  for (int i = 0; i < kNodes; ++i) Make<Thing>("n", top)->SetLabel(label.c_str());

  // Over a megabyte of text.
  Node* copy = CloneSubTree(top, true, false, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNumChildren(), kNodes);

  std::string text = SceneText(top, 0);
  std::vector<Node*> created;
  Thing* holder = Make<Thing>("holder", nullptr);
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  EXPECT_EQ(int(created.size()), kNodes);
}

TEST_F(SceneLoaderTest, UnknownClassesStandInAsNodesAndTheFileStaysAligned) {
  std::string text =
      "version = 41\n"
      "obj1 {\n\tclass = \"Thing\"\n\tname = \"one\"\n\tcount = 1\n}\n"
      "obj2 {\n\tclass = \"Bogus\"\n\tname = \"odd\"\n\tscript = \"x {\n}\n}\"\n\tcount = 5\n}\n"
      "obj3 {\n\tclass = \"Thing\"\n\tname = \"three\"\n\tcount = 3\n}\n";
  LogRecorder log;
  Thing* holder = Make<Thing>("holder", nullptr);
  std::vector<Node*> created;
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[1]->GetClass(), Node::ClassRecord);
  EXPECT_STREQ(created[1]->GetName(), "odd");
  EXPECT_EQ(static_cast<Thing*>(created[2])->count, 3);
  EXPECT_TRUE(log.Contains("Unknown classtype: Bogus"));
}

// A node of a class registered late, as per-script classes are.
class LateThing : public Thing {
 public:
  static inline ClassType* lateClass = nullptr;
  ClassType* GetClass() const override { return lateClass; }
};

TEST_F(SceneLoaderTest, ClassesBeyondAnyFixedTableLoad) {
  while (GetClassCount() < 300) {
    auto* type = new ClassType(("Late" + std::to_string(GetClassCount())).c_str(),
                               [] { return static_cast<Entity*>(new LateThing); }, nullptr);
    type->SetParent(Thing::ClassRecord);
    LateThing::lateClass = type;
  }
  Thing* holder = Make<Thing>("holder", nullptr);
  Node* loaded = LoadText("version = 41\nobj1 {\n\tclass = \"" + std::string(LateThing::lateClass->GetName()) +
                              "\"\n\tcount = 2\n}\n",
                          0, SCENE_KEEP_UNMAPPED_IDS, holder);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetClass(), LateThing::lateClass);
  EXPECT_EQ(static_cast<Thing*>(loaded)->count, 2);
  // Its profiler section was made like any other.
  bool found = false;
  NestedProfiler& profiler = GetNestedProfiler();
  for (int i = 0; i < profiler.GetSectionCount(2); ++i)
    found |= profiler.GetSection(2, i)->userWord == Word(LateThing::lateClass->GetClassIndex());
  EXPECT_TRUE(found);
}

struct VersionCase {
  int version;
  bool warned;
  bool refused;
};

TEST_F(SceneLoaderTest, OldAndNewFileVersions) {
  const VersionCase cases[] = {{14, false, true}, {15, false, false}, {41, false, false}, {42, true, false}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    DialogAnswerer::Instance().Reset();
    if (c.warned || c.refused) DialogAnswerer::Instance().Expect(0);
    Thing* holder = Make<Thing>("holder", nullptr);
    Node* loaded = LoadText("version = " + std::to_string(c.version) + "\nobj1 {\n\tclass = \"Thing\"\n}\n", 0,
                            SCENE_KEEP_UNMAPPED_IDS, holder);
    EXPECT_EQ(loaded == nullptr, c.refused);
    const auto& shown = DialogAnswerer::Instance().Shown();
    if (c.refused) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].title, "Error");
      EXPECT_EQ(shown[0].text,
                "This is a very old scene file version which is no longer supported.\nPlease load with an older "
                "editor (before Aug.2008) and re-save if the load succeeds.");
      EXPECT_EQ(holder->GetNumChildren(), 0);
    } else if (c.warned) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].title, "Warning");
      EXPECT_EQ(shown[0].text, "Scene is made with a newer version of this editor, errors may occur.");
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(SceneLoaderTest, OlderFilesRunEveryUpgradeStepAndInitSelf) {
  Thing* holder = Make<Thing>("holder", nullptr);
  Node* old = LoadText("version = 39\nobj1 {\n\tclass = \"Probe\"\n}\n", 0, SCENE_KEEP_UNMAPPED_IDS, holder);
  Node* current = LoadText("version = 41\nobj1 {\n\tclass = \"Probe\"\n}\n", 0, SCENE_KEEP_UNMAPPED_IDS, holder);
  auto* probe = static_cast<Probe*>(old);
  ASSERT_EQ(probe->steps.size(), 2u);
  EXPECT_EQ(probe->steps[0].version, 39);
  EXPECT_EQ(probe->steps[1].version, 40);
  EXPECT_EQ(probe->steps[0].phase, SCENEPHASE_LOADING);
  EXPECT_EQ(probe->initCalls, 1);
  EXPECT_TRUE(static_cast<Probe*>(current)->steps.empty());
  EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
}

TEST_F(SceneLoaderTest, ConvertedNodeKeepsIdReferencesPlaceChildrenAndValues) {
  Thing* holder = Make<Thing>("holder", nullptr);
  Thing* before = Make<Thing>("before", holder);
  Thing* node = Make<Thing>("node", holder);
  Thing* after = Make<Thing>("after", holder);
  Thing* kid1 = Make<Thing>("kid1", node);
  Thing* kid2 = Make<Thing>("kid2", node);
  node->count = 4;
  node->SetLabel("kept");
  node->SetTarget(before->GetId());
  after->SetTarget(node->GetId());
  ObjectId id = node->GetId();

  auto* converted = static_cast<Gadget*>(ConvertNodeClass(node, Gadget::ClassRecord, false));
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->GetClass(), Gadget::ClassRecord);
  EXPECT_EQ(converted->GetId(), id);
  EXPECT_EQ(FindNodeById(id), converted);
  EXPECT_EQ(after->TargetNode(), converted);
  EXPECT_EQ(Children(holder), (std::vector<Node*>{before, converted, after}));
  EXPECT_EQ(Children(converted), (std::vector<Node*>{kid1, kid2}));
  EXPECT_EQ(converted->count, 4);
  EXPECT_EQ(converted->label, "kept");
  EXPECT_STREQ(converted->GetName(), "node");
  EXPECT_EQ(converted->TargetNode(), before);
  EXPECT_EQ(Thing::ClassRecord->GetNumOwnInstances(), 5);  // holder, before, after, kid1, kid2
}

// --- failed saves ------------------------------------------------------------

class RefusingSaveCheck : public SaveCheck {
 public:
  bool CheckOutForSave(const char*, int) override { return false; }
};

TEST_F(SceneLoaderTest, FailedSavesReportFalseAndLeaveTheOldFile) {
  BuildScene();
  temp.Write("blocker", "a file where a folder should be");
  temp.Write("kept.scene", "old contents");
  ASSERT_TRUE(fileSystem->CreateDirectory("folder.scene"));

  LogRecorder log;
  // The parent "folder" is a file: the save cannot even start.
  EXPECT_FALSE(SaveSceneFile("blocker/x.scene", root, 0, 0x803));
  // A folder stands where the file goes: the final rename fails.
  EXPECT_FALSE(SaveSceneFile("folder.scene", root, 0, 0x803));
  EXPECT_TRUE(fileSystem->GetAttributes("folder.scene") & FILE_DIRECTORY);

  // Nothing to save.
  EXPECT_FALSE(SaveSceneFile("nothing.scene", nullptr, 0, 0x803));
  EXPECT_FALSE(SaveBranchFile("nothing.branch", nullptr, GlobalId(), 0, nullptr, 0x1));
  EXPECT_FALSE(SaveSceneFile(nullptr, root, 0, 0x803));
  EXPECT_EQ(fileSystem->GetAttributes("nothing.scene"), FILE_MISSING);

  // The version-control check refuses.
  RefusingSaveCheck refusing;
  SetSaveCheck(&refusing);
  EXPECT_FALSE(SaveSceneFile("kept.scene", root, 0, 0x803));
  SetSaveCheck(nullptr);
  EXPECT_EQ(temp.Read("kept.scene"), "old contents");

  // The disk takes no more than a few bytes: the writes fail half-way.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  bool saved64 = SaveSceneFile("kept.scene", root, 0, 0x803);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved64);
  EXPECT_EQ(temp.Read("kept.scene"), "old contents");
}

}  // namespace

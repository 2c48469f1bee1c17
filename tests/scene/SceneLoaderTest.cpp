// Loading and saving whole trees: round trips, renumbering, the id flags,
// id paths, merging, unresolved references and their report, clones,
// versions, class conversion and its notices, saved headers and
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
#include "core/RefProperty.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "scene/NodeClassConversion.h"
#include "scene/Branch.h"
#include "scene/SaveCheck.h"
#include "scene/SceneFile.h"
#include "scene/SceneFileFlags.h"
#include "scene/SceneFileFixture.h"
#include "scene/SceneGlobals.h"
#include "scene/SceneLoader.h"

namespace {

using namespace scenefile_test;

// Fixture whose BuildScene fills root, a, b and c from the shared sample tree; tests that need
// other shapes make their own nodes with Make<> and leave these pointers null.
class SceneLoaderTest : public SceneFileFixture {
 protected:
  // The shared sample tree (SceneFileTestClasses.h).
  void BuildScene() {
    // BuildScene can run more than once in a test, as in the round-trip loop; each call overwrites
    // the four pointers, so the previous tree must already be destroyed or still be owned
    // elsewhere.
    SampleTree tree = BuildSampleTree();
    root = tree.root;
    a = tree.a;
    b = tree.b;
    c = tree.c;
  }

  // The values of the sample tree, found again in a loaded copy.
  void ExpectSceneValues(Thing* scene) {
    // Checks by position, not by id, so it works on a copy whose ids differ: the top level must
    // hold plain, a and c in that order, and b must be a's first child.
    std::vector<Node*> top = Children(scene);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_STREQ(top[0]->GetName(), "plain");
    // The casts are unchecked and rely on the sibling order asserted just above; a reordered load
    // would read the wrong fields rather than fail cleanly.
    auto* la = static_cast<Gadget*>(top[1]);
    auto* lc = static_cast<Thing*>(top[2]);
    auto* lb = static_cast<Thing*>(la->GetFirstChild());
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(la->power, 3);
    EXPECT_EQ(la->label, "first line\nsecond line\nthird line");
    // a's reference to c carries 9 in the bits from 28 up, and the load must keep that extra part
    // alongside c's id.
    EXPECT_EQ(la->GetTarget(), lc->GetId() | (9u << 28));
    EXPECT_EQ(lb->TargetNode(), la);
    EXPECT_FLOAT_EQ(lb->offset.z, 0.5f);
    EXPECT_STREQ(lb->tag, "T-4");
    // c refers to the root of the tree it was loaded in, so a reference to the top node must
    // resolve inside the copy.
    EXPECT_EQ(lc->TargetNode(), scene);
    EXPECT_FLOAT_EQ(lc->speed, 2.5f);
    EXPECT_STREQ(lc->tag, "short");
  }

  // Walks first child, then next sibling, so the vector keeps sibling order; a node without
  // children gives an empty vector. Tests compare these vectors to check both membership and
  // order.
  static std::vector<Node*> Children(Node* node) {
    std::vector<Node*> out;
    for (Node* child = node->GetFirstChild(); child; child = child->GetNextSibling()) out.push_back(child);
    return out;
  }

  // All four stay null until BuildScene runs.
  Thing* root = nullptr;
  Gadget* a = nullptr;
  Thing* b = nullptr;
  Thing* c = nullptr;
};

// The flags passed to the save and the flags passed to the following load, which differ per id
// form.
struct RoundTripCase {
  uint32 saveFlags;
  uint32 loadFlags;
};

// Saves, destroys the original, loads into a reset registry and saves again; the second file must
// match the first byte for byte, so the round trip drops or reorders nothing.
TEST_F(SceneLoaderTest, SavedSceneLoadsIntoAFreshWorldAndSavesIdentically) {
  // Ids as paths, and as plain signed numbers (the scene commands' two forms).
  for (RoundTripCase rt : {RoundTripCase{0x803, 0x1}, RoundTripCase{0x823, 0x21}}) {
    // Tags each failure with the save flags, so a failure names the id form that broke.
    SCOPED_TRACE(rt.saveFlags);
    BuildScene();
    ASSERT_TRUE(SaveSceneFile("first.scene", root, 0, rt.saveFlags));
    // Only the case whose save flags include SCENE_PLAIN_IDS writes plain numbers. a's target
    // carries 9 in its top four bits (9u << 28 sets bit 31), so as a signed 32-bit number it is
    // written with a minus sign.
    if (rt.saveFlags & SCENE_PLAIN_IDS) {
      EXPECT_NE(temp.Read("first.scene").find("\ttarget = -"), std::string::npos);
    }
    // Destroying the tree and resetting the registry leaves nothing from the original, so the load
    // behaves as in a fresh world and the file's ids are not already taken.
    root->Destroy();
    IdRegistry::Reset();

    // No parent and no output lists are given: the loaded tree's root is returned and stands
    // alone.
    Node* loaded = LoadSceneFile("first.scene", 0, rt.loadFlags, nullptr, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(SaveSceneFile("second.scene", loaded, 0, rt.saveFlags));
    // A byte comparison also catches changes in property order, formatting and id numbering, not
    // only lost values.
    EXPECT_EQ(temp.Read("second.scene"), temp.Read("first.scene"));
    ExpectSceneValues(static_cast<Thing*>(loaded));
    // Clears the loaded tree and the registry so the next case's BuildScene starts from the same
    // empty state.
    loaded->Destroy();
    IdRegistry::Reset();
  }
}

TEST_F(SceneLoaderTest, LoadingTwiceRenumbersTheSecondCopy) {
  BuildScene();
  // With SCENE_WRITE_ROOT the text includes a itself as well as b below it. b refers to a inside
  // the text, while a refers to c outside it.
  std::string text = SceneText(a, SCENE_WRITE_ROOT);
  Thing* holder = Make<Thing>("holder", nullptr);

  std::vector<Node*> created;
  // Both loads append to the same vector. It ends up holding only the two top nodes, not their b
  // children, so the list gets just the roots of what each load makes.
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
  // The originals keep their own child: neither load touched the tree the text came from.
  EXPECT_EQ(a->GetFirstChild(), b);
}

TEST_F(SceneLoaderTest, ForcedIdsAndReusedObjects) {
  Thing* holder = Make<Thing>("holder", nullptr);
  Thing* old5 = Make<Thing>("old5", holder);
  // Ids are handed out in creation order from 1, so holder is 1 and old5 is 2. The test relies on
  // the fixture starting with an empty registry.
  ASSERT_EQ(old5->GetId(), 2u);
  old5->count = 1;

  // Forced: the loaded object takes id 2 from the node that held it.
  Node* forced = LoadText("version = 41\nobj2 {\n\tclass = \"Thing\"\n\tcount = 7\n}\n", 0,
                          SCENE_KEEP_UNMAPPED_IDS | SCENE_FORCE_IDS, holder);
  // SCENE_FORCE_IDS makes the loader create a new object and give it id 2, taking the id over from
  // old5.
  ASSERT_NE(forced, nullptr);
  EXPECT_NE(forced, old5);
  EXPECT_EQ(forced->GetId(), 2u);
  // The registry now maps id 2 to the new object, so old5 can no longer be found by that id.
  EXPECT_EQ(FindNodeById(2), forced);

  // Reused: an object of the same class under the written id takes the lines;
  // one of another class is replaced.
  Thing* keep = Make<Thing>("keep", holder);
  Thing* swap = Make<Thing>("swap", holder);
  ObjectId keepId = keep->GetId();
  // The first object's class is written in lower case as "thing" and is still reused as a Thing
  // below, so this class match does not depend on case. The second is written as a Gadget under
  // swap's id.
  std::string text = "version = 41\nobj" + std::to_string(keepId) + " {\n\tclass = \"thing\"\n\tcount = 9\n}\nobj" +
                     std::to_string(swap->GetId()) + " {\n\tclass = \"Gadget\"\n\tpower = 4\n}\n";
  int things = Thing::ClassRecord->GetNumInstances();
  // With SCENE_REUSE_OBJECTS an existing object under the written id is filled in place when the
  // class matches; otherwise it is replaced by a new object of the written class.
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_REUSE_OBJECTS, holder);
  EXPECT_EQ(keep->count, 9);
  EXPECT_EQ(FindNodeById(keepId), keep);
  EXPECT_EQ(Thing::ClassRecord->GetNumInstances(), things);  // swap went, a Gadget came
  // Every other node in this test is a Thing, so the single Gadget is the one that replaced swap.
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

  // SCENE_MERGE matches each top-level object to a same-name child of holder and writes the file's
  // values into it. Only window has no match, so it is created.
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS | SCENE_MERGE, holder);
  EXPECT_EQ(door->count, 5);
  EXPECT_FLOAT_EQ(door->speed, 3.0f);  // not in the file: kept
  EXPECT_EQ(lamp->count, 6);           // a derived class matches
  // Three children, not six: door and lamp were matched in place and only window was added.
  ASSERT_EQ(holder->GetNumChildren(), 3);
  auto* window = static_cast<Thing*>(holder->GetChildByName("window"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->count, 8);
}

TEST_F(SceneLoaderTest, UnresolvedReferencesAreRetriedAfterNestedLoadsAndReportedOnce) {
  // The nested file defines id 77 in id system 0. Nothing exists under 77 until the Nest object in
  // the outer text loads this file.
  temp.Write("inner.scene", "version = 41\nidsystem = 0\nobj77 {\n\tclass = \"Thing\"\n\tname = \"inner\"\n}\n");
  // a refers to 77 with suffix 3 before any 77 exists, so the reference must wait. b refers to 99,
  // which no file defines. n is the Nest whose file attribute brings in 77.
  std::string outer =
      "version = 41\nidsystem = 0\n"
      "obj1 {\n\tclass = \"Thing\"\n\tname = \"a\"\n\ttarget = 77-3\n}\n"
      "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\ttarget = 99\n}\n"
      "obj3 {\n\tclass = \"Nest\"\n\tname = \"n\"\n\tfile = \"inner.scene\"\n}\n";
  Thing* holder = Make<Thing>("holder", nullptr);
  std::vector<Node*> created;
  // created gets the three objects written at the top of the outer text; the node from the nested
  // file is not added to it.
  LoadText(outer, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_EQ(created.size(), 3u);
  auto* first = static_cast<Thing*>(created[0]);
  auto* second = static_cast<Thing*>(created[1]);
  Node* inner = FindNodeById(77);
  ASSERT_NE(inner, nullptr);
  // The nested file's object hangs below the Nest node that named the file.
  EXPECT_EQ(inner->GetParent(), created[2]);
  // a's reference was retried after the nested load and resolved, keeping the suffix 3 in the bits
  // from 28 up.
  EXPECT_EQ(first->GetTarget(), 77u | (3u << 28));
  // A reference that never resolves is left as 0 on the node.
  EXPECT_EQ(second->GetTarget(), 0u);

  LogRecorder log;
  // Preset answer for the one dialog the report is expected to show.
  DialogAnswerer::Instance().Expect(0);
  // Returns the number of missing references: 1. a's reference, resolved after the nested load,
  // has left the list, so only 99 is reported.
  EXPECT_EQ(ReportMissingReferences(), 1);
  ASSERT_EQ(DialogAnswerer::Instance().Shown().size(), 1u);
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].title, "Warning");
  EXPECT_EQ(DialogAnswerer::Instance().Shown()[0].text,
            "Some references were not found. This usually happens when a branch is used in different scenes.\n"
            "If you save the scene without rectifying this, the references may be lost.\n"
            "Check the log panel for details.");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].channel, "system");
  // Each log line has the form "<id system>.<referencing id>: Id <missing id> not found,
  // referenced by <referencing id> (branch: <name>)". Here b lives in id system 0 and in no
  // branch.
  EXPECT_EQ(log.Lines()[0].text, "0." + std::to_string(second->GetId()) + ": Id 99 not found, referenced by " +
                                     std::to_string(second->GetId()) + " (branch: none)");
}

TEST_F(SceneLoaderTest, ClonesPointIntoTheCopyAndOptionallyOutside) {
  BuildScene();
  for (bool keepOutside : {true, false}) {
    SCOPED_TRACE(keepOutside);
    // The first flag decides what happens to references that point outside the copied subtree. The
    // same original is cloned twice, once per setting.
    auto* copy = static_cast<Gadget*>(CloneSubTree(a, keepOutside, false, false));
    ASSERT_NE(copy, nullptr);
    // A clone has no parent and a new id. Only references inside the subtree are moved onto the
    // copy.
    EXPECT_EQ(copy->GetParent(), nullptr);
    EXPECT_NE(copy->GetId(), a->GetId());
    auto* copyB = static_cast<Thing*>(copy->GetFirstChild());
    ASSERT_NE(copyB, nullptr);
    EXPECT_NE(copyB, b);
    EXPECT_EQ(copyB->TargetNode(), copy);  // inside: into the copy
    // Kept, a's reference to c survives with its suffix 9 in the top bits. Dropped, it becomes 0.
    EXPECT_EQ(copy->GetTarget(), keepOutside ? (c->GetId() | (9u << 28)) : 0u);
    EXPECT_EQ(copy->label, a->label);
    // Each copy is destroyed before the next round, so the second clone cannot find the first.
    copy->Destroy();
  }
  // With the second flag set only a itself is copied, without b below it.
  Node* alone = CloneSubTree(a, true, true, false);
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->GetFirstChild(), nullptr);
  alone->Destroy();
}

TEST_F(SceneLoaderTest, LargeClonesAndLoadsKeepEveryNode) {
  Thing* top = Make<Thing>("top", nullptr);
  const int kNodes = 1500;
  std::string label(1024, 'q');
  // 1500 children, each with a 1024-character label, give 1,536,000 bytes of labels alone. The
  // clone and the text both have to handle that much without truncating.
  for (int i = 0; i < kNodes; ++i) Make<Thing>("n", top)->SetLabel(label.c_str());

  // Over a megabyte of text.
  Node* copy = CloneSubTree(top, true, false, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNumChildren(), kNodes);

  // Flags 0 leave top itself out of the text, so the load makes 1500 top-level nodes under holder
  // and created counts each of them.
  std::string text = SceneText(top, 0);
  std::vector<Node*> created;
  Thing* holder = Make<Thing>("holder", nullptr);
  LoadText(text, 0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  EXPECT_EQ(int(created.size()), kNodes);
}

TEST_F(SceneLoaderTest, UnknownClassesStandInAsNodesAndTheFileStaysAligned) {
  // obj2's script value is a quoted string that itself contains braces and newlines. The reader
  // must skip the unknown class's lines without treating those braces as the end of the object.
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
  // An unknown class is loaded as a plain Node that keeps its name. count cannot land anywhere on
  // it.
  EXPECT_EQ(created[1]->GetClass(), Node::ClassRecord);
  EXPECT_STREQ(created[1]->GetName(), "odd");
  // obj3 loading with its own count of 3 shows that reading resumed at the right object after the
  // unknown one.
  EXPECT_EQ(static_cast<Thing*>(created[2])->count, 3);
  EXPECT_TRUE(log.Contains("Unknown classtype: Bogus"));
}

// A node of a class registered late, as per-script classes are.
class LateThing : public Thing {
 public:
  // Holds the last class registered in the loop. GetClass returns it, so every LateThing reports
  // that class.
  static inline ClassType* lateClass = nullptr;
  ClassType* GetClass() const override { return lateClass; }
};

TEST_F(SceneLoaderTest, ClassesBeyondAnyFixedTableLoad) {
  // Registers classes until 300 exist. Each name includes the current count, which keeps the names
  // unique, and each class's factory builds a LateThing.
  while (GetClassCount() < 300) {
    auto* type = new ClassType(("Late" + std::to_string(GetClassCount())).c_str(),
                               [] { return static_cast<Entity*>(new LateThing); }, nullptr);
    // Thing as parent gives the late class Thing's properties, so count can be loaded.
    type->SetParent(Thing::ClassRecord);
    LateThing::lateClass = type;
  }
  Thing* holder = Make<Thing>("holder", nullptr);
  // Loads one object of the last registered class, which sits near the end of the class list.
  Node* loaded = LoadText("version = 41\nobj1 {\n\tclass = \"" + std::string(LateThing::lateClass->GetName()) +
                              "\"\n\tcount = 2\n}\n",
                          0, SCENE_KEEP_UNMAPPED_IDS, holder);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetClass(), LateThing::lateClass);
  EXPECT_EQ(static_cast<Thing*>(loaded)->count, 2);
  // Its profiler section was made like any other.
  bool found = false;
  // Searches the profiler sections at GetSectionCount(2) for one whose userWord equals the late
  // class's index, showing that a section was made for this class too.
  NestedProfiler& profiler = GetNestedProfiler();
  for (int i = 0; i < profiler.GetSectionCount(2); ++i)
    found |= profiler.GetSection(2, i)->userWord == Word(LateThing::lateClass->GetClassIndex());
  EXPECT_TRUE(found);
}

// The file version written, and whether the load must show a warning or refuse the file.
struct VersionCase {
  int version;
  bool warned;
  bool refused;
};

TEST_F(SceneLoaderTest, OldAndNewFileVersions) {
  // The boundaries: 14 is refused, 15 and 41 load silently, and 42, one above the version written
  // by saves, loads with a warning.
  const VersionCase cases[] = {{14, false, true}, {15, false, false}, {41, false, false}, {42, true, false}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    // Clears the dialogs recorded for the previous case and presets an answer only when a dialog
    // is expected.
    DialogAnswerer::Instance().Reset();
    if (c.warned || c.refused) DialogAnswerer::Instance().Expect(0);
    Thing* holder = Make<Thing>("holder", nullptr);
    Node* loaded = LoadText("version = " + std::to_string(c.version) + "\nobj1 {\n\tclass = \"Thing\"\n}\n", 0,
                            SCENE_KEEP_UNMAPPED_IDS, holder);
    // A refused file makes the load return nullptr.
    EXPECT_EQ(loaded == nullptr, c.refused);
    const auto& shown = DialogAnswerer::Instance().Shown();
    if (c.refused) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].title, "Error");
      EXPECT_EQ(shown[0].text,
                "This is a very old scene file version which is no longer supported.\nPlease load with an older "
                "editor (before Aug.2008) and re-save if the load succeeds.");
      // A refused load attaches nothing below holder.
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
  // A version 39 file and a current version 41 file, each with one Probe object, show which
  // upgrade steps run.
  Node* old = LoadText("version = 39\nobj1 {\n\tclass = \"Probe\"\n}\n", 0, SCENE_KEEP_UNMAPPED_IDS, holder);
  Node* current = LoadText("version = 41\nobj1 {\n\tclass = \"Probe\"\n}\n", 0, SCENE_KEEP_UNMAPPED_IDS, holder);
  auto* probe = static_cast<VersionProbe*>(old);
  // A version 39 object runs one step per older version, 39 and then 40, in ascending order and
  // during the loading phase. Its init is called exactly once after them.
  ASSERT_EQ(probe->steps.size(), 2u);
  EXPECT_EQ(probe->steps[0].version, 39);
  EXPECT_EQ(probe->steps[1].version, 40);
  EXPECT_EQ(probe->steps[0].phase, SCENEPHASE_LOADING);
  EXPECT_EQ(probe->initCalls, 1);
  EXPECT_TRUE(static_cast<VersionProbe*>(current)->steps.empty());
  // The global phase is back at none once both loads return.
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

  // Replaces node with a new object of another class. The last argument, false here, turns off the
  // notifications tested with Listener.
  auto* converted = static_cast<Gadget*>(ConvertNodeClass(node, Gadget::ClassRecord, false));
  ASSERT_NE(converted, nullptr);
  EXPECT_EQ(converted->GetClass(), Gadget::ClassRecord);
  // The new object takes over the old id, and the registry points to it.
  EXPECT_EQ(converted->GetId(), id);
  EXPECT_EQ(FindNodeById(id), converted);
  // after stored only node's id, so its reference now finds the converted object without being
  // rewritten.
  EXPECT_EQ(after->TargetNode(), converted);
  // The new object takes node's place between its siblings, and node's children move over to it in
  // order.
  EXPECT_EQ(Children(holder), (std::vector<Node*>{before, converted, after}));
  EXPECT_EQ(Children(converted), (std::vector<Node*>{kid1, kid2}));
  // Values shared with the old class are copied, including the name and node's own reference to
  // before.
  EXPECT_EQ(converted->count, 4);
  EXPECT_EQ(converted->label, "kept");
  EXPECT_STREQ(converted->GetName(), "node");
  EXPECT_EQ(converted->TargetNode(), before);
  // The five are listed in the existing comment. node is no longer among them, so the old object
  // is gone and not just detached.
  EXPECT_EQ(Thing::ClassRecord->GetNumOwnInstances(), 5);  // holder, before, after, kid1, kid2
}

// --- id paths, merging, options, reports ----------------------------------------

class SceneLoaderIdTest : public SceneLoaderTest {
 protected:
  // holder #1, its children plain #2 and branch #3 (owning an id system with
  // a GlobalId), and inner, the branch's first child.
  void BuildBranch() {
    // The Branch class must be registered before Make<Branch> can build one.
    RegisterBranchClass();
    holder = Make<Thing>("holder", nullptr);
    plain = Make<Thing>("plain", holder);
    branch = Make<Branch>("door", holder);
    // From here on, children made under the branch get ids in the branch's own id system rather
    // than in system 0.
    branch->TakeIdSystem();
    // The four words print as 8 hex digits each, word 0 first. words[0] = 1 and words[2] = 0xABC
    // give 000000010000000000000ABC00000000.
    globalId.words[0] = 1;
    globalId.words[2] = 0xABC;
    IdRegistry::SetGlobalId(branch->GetIdSystem(), globalId);
    inner = Make<Thing>("inner", branch);
    ASSERT_EQ(plain->GetId(), 2u);
    ASSERT_EQ(branch->GetId(), 3u);
    // The first number handed out in a new id system is 1.
    ASSERT_EQ(inner->GetId(), MakeObjectId(branch->GetIdSystem(), 1));
  }

  Thing* holder = nullptr;
  Thing* plain = nullptr;
  Branch* branch = nullptr;
  Thing* inner = nullptr;
  GlobalId globalId;
};

// A path as written, the flags for resolving it, and the id expected.
struct ResolveCase {
  bool inBranch;  // the loader reads in the branch's id system, else in 0
  std::string text;
  uint32 resolveFlags;
  ObjectId expected;
};

TEST_F(SceneLoaderIdTest, ResolveIdPathClimbsIdSystemsAndHonoursItsFlags) {
  BuildBranch();
  // Written 7 and 8, loaded as plain and as the branch.
  GetIdRemapTable()[7] = plain->GetId();
  GetIdRemapTable()[8] = branch->GetId();
  // A GlobalId in hex followed by a number in that id system. It names inner without saying which
  // node owns the system.
  std::string global = "0x000000010000000000000ABC00000000.1";
  const ObjectId in = inner->GetId();
  // The first part of "x.y" names the node that owns the id system holding y. Without
  // SCENE_KEEP_UNMAPPED_IDS, a number missing from the remap table resolves to 0, while
  // SCENE_NO_REMAP takes numbers as written. A leading 0 is an absolute path, accepted from id
  // system 0 or with SCENE_ABSOLUTE_PATHS. A GlobalId finds its system from any system, and an
  // unknown one gives 0.
  const ResolveCase cases[] = {
      {false, "2", SCENE_KEEP_UNMAPPED_IDS, 2},
      {false, "2", 0, 0},  // not an object of this load
      {false, "2", SCENE_NO_REMAP, 2},
      {false, "7", 0, plain->GetId()},
      {false, "7", SCENE_NO_REMAP, 7},
      {false, "3.1", SCENE_KEEP_UNMAPPED_IDS, in},
      {false, "8.1", SCENE_KEEP_UNMAPPED_IDS, in},  // the owner's number through the table
      {false, "8.1", 0, 0},                         // the inner number is not in the table
      {false, "2.1", SCENE_KEEP_UNMAPPED_IDS, 1},   // a plain node stands for its own id system
      {false, "5.1", SCENE_KEEP_UNMAPPED_IDS, 0},   // no owner
      {false, "0.2", SCENE_KEEP_UNMAPPED_IDS, 2},
      {false, "0", SCENE_KEEP_UNMAPPED_IDS, 0},
      {true, "1", SCENE_KEEP_UNMAPPED_IDS, in},
      {true, "0.2", SCENE_KEEP_UNMAPPED_IDS, 0},  // absolute, refused outside id system 0
      {true, "0.2", SCENE_KEEP_UNMAPPED_IDS | SCENE_ABSOLUTE_PATHS, 2},
      {false, global, SCENE_KEEP_UNMAPPED_IDS, in},
      {true, global, SCENE_KEEP_UNMAPPED_IDS, in},
      {false, "0x00000009000000000000000000000000.1", SCENE_KEEP_UNMAPPED_IDS, 0},  // unknown GlobalId
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.text + (c.inBranch ? " in the branch" : " in 0") + ", flags " + std::to_string(c.resolveFlags));
    // Every text must parse; only the resolution differs from case to case.
    IdPath path;
    ASSERT_TRUE(path.Parse(c.text.c_str()));
    // A fresh loader per case, reading in the branch's id system or in system 0, so remaps from
    // one case cannot carry over to the next.
    SceneLoader loader("ids.scene", c.inBranch ? branch->GetIdSystem() : 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(loader.ResolveIdPath(path, c.resolveFlags), c.expected);
  }
}

TEST_F(SceneLoaderIdTest, MergePrefersTheExactClassThenTheWrittenIdThenTheLastMatch) {
  Thing* root = Make<Thing>("root", nullptr);  // #1
  Thing* door1 = Make<Thing>("door", root);    // #2
  Thing* door2 = Make<Thing>("door", root);    // #3
  Gadget* derived = Make<Gadget>("lamp", root);
  Thing* exact = Make<Thing>("lamp", root);
  Thing* handle = Make<Thing>("handle", door1);  // #6
  ASSERT_EQ(handle->GetId(), 6u);
  // door #2 matches by its written id; the second door object takes the other
  // door (a matched child is not matched twice); the exact class beats the
  // derived one though the derived comes first; handle is searched under the
  // door its parent line names.
  LoadText("version = 41\n"
           "obj2 {\n\tclass = \"Thing\"\n\tname = \"door\"\n\tcount = 1\n}\n"
           "obj9 {\n\tclass = \"Thing\"\n\tname = \"door\"\n\tcount = 2\n}\n"
           "obj10 {\n\tclass = \"Thing\"\n\tname = \"lamp\"\n\tcount = 3\n}\n"
           "obj11 {\n\tclass = \"Thing\"\n\tname = \"handle\"\n\tparent = 2\n\tcount = 4\n}\n",
           0, SCENE_KEEP_UNMAPPED_IDS | SCENE_MERGE, root);
  EXPECT_EQ(door1->count, 1);
  EXPECT_EQ(door2->count, 2);
  EXPECT_EQ(exact->count, 3);
  EXPECT_EQ(derived->count, 0);
  EXPECT_EQ(handle->count, 4);
  EXPECT_EQ(handle->GetParent(), door1);
  // Still four children: all four objects in the file matched existing nodes, and handle was
  // matched under door1, not added to root.
  EXPECT_EQ(root->GetNumChildren(), 4);

  // No written id matches: the last same-name child of the class.
  LoadText("version = 41\nobj50 {\n\tclass = \"Thing\"\n\tname = \"door\"\n\tcount = 7\n}\n", 0,
           SCENE_KEEP_UNMAPPED_IDS | SCENE_MERGE, root);
  // The file's id 50 matches nothing, so the last same-name Thing child takes the values. door2
  // comes after door1, so door2 gets 7.
  EXPECT_EQ(door2->count, 7);
  EXPECT_EQ(door1->count, 1);
}

// The flags for the load, the class name the object ends up with, the secret value expected, and
// whether the unknown class is logged.
struct OptionCase {
  uint32 flags;
  const char* loadedClass;
  int secret;
  bool unknownLogged;
};

TEST_F(SceneLoaderTest, NearestCreatableClassAndFlaggedPropertyOptions) {
  // A class without factory below Thing.
  (new ClassType("Abstract", nullptr, nullptr))->SetParent(Thing::ClassRecord);
  // Without SCENE_NEAREST_CLASS the object stands in as a plain Node and the class is logged as
  // unknown. With it, the nearest creatable ancestor, Thing, is used. secret is loaded only when
  // SCENE_FLAGGED_PROPERTIES is added as well.
  const OptionCase cases[] = {
      {SCENE_KEEP_UNMAPPED_IDS, "Node", 0, true},
      {SCENE_KEEP_UNMAPPED_IDS | SCENE_NEAREST_CLASS, "Thing", 0, false},
      {SCENE_KEEP_UNMAPPED_IDS | SCENE_NEAREST_CLASS | SCENE_FLAGGED_PROPERTIES, "Thing", 4, false},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.flags);
    LogRecorder log;
    Thing* holder = Make<Thing>("holder", nullptr);
    Node* loaded =
        LoadText("version = 41\nobj5 {\n\tclass = \"Abstract\"\n\tcount = 2\n\tsecret = 4\n}\n", 0, c.flags, holder);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetClass()->GetName(), c.loadedClass);
    EXPECT_EQ(log.Contains("Unknown classtype: Abstract"), c.unknownLogged);
    // Only a Thing has count and secret to check.
    if (loaded->GetClass() == Thing::ClassRecord) {
      EXPECT_EQ(static_cast<Thing*>(loaded)->count, 2);
      EXPECT_EQ(static_cast<Thing*>(loaded)->secret, c.secret);
    }
  }
}

TEST_F(SceneLoaderTest, NodesOfAPerObjectClassAreMadeByTheClassThatListsThem) {
  // As a script's own class: no factory, instances listed at Thing.
  auto* own = new ClassType("Thing_own", nullptr, nullptr);
  own->SetParent(Thing::ClassRecord);
  // CLASS_SHARED_INSTANCES lists the class's instances at its parent, so objects of this class are
  // created as Things.
  own->SetFlags(own->GetFlags() | CLASS_SHARED_INSTANCES);
  const struct {
    const char* writtenClass;
    const char* loadedClass;
    bool unknownLogged;
  } cases[] = {
      {"Thing_own", "Thing", false},
      {"Thing_gone", "Thing", false},  // not registered (yet): its short name
      {"Bogus_gone", "Node", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writtenClass);
    LogRecorder log;
    Thing* holder = Make<Thing>("holder", nullptr);
    Node* loaded = LoadText(std::string("version = 41\nobj5 {\n\tclass = \"") + c.writtenClass +
                                "\"\n\tcount = 2\n}\n",
                            0, SCENE_KEEP_UNMAPPED_IDS, holder);
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetClass()->GetName(), c.loadedClass);
    EXPECT_EQ(log.Contains("Unknown classtype"), c.unknownLogged);
    if (loaded->GetClass() == Thing::ClassRecord) {
      EXPECT_EQ(static_cast<Thing*>(loaded)->count, 2);
    }
  }
}

TEST_F(SceneLoaderIdTest, MissingReferenceLinesNameThePathAndTheBranch) {
  BuildBranch();
  // The branch is reused, so that obj3.5 finds it as its parent and stays in
  // its id system. obj7 refers into the branch to a number that is not there
  // (the id is known); obj3.5 refers through an owner that does not exist
  // (only the path is known).
  LoadText("version = 41\n"
           "obj3 {\n\tclass = \"Branch\"\n}\n"
           "obj7 {\n\tclass = \"Thing\"\n\ttarget = 3.9-1\n}\n"
           "obj3.5 {\n\tclass = \"Thing\"\n\tparent = 3\n\ttarget = 4.6-2\n}\n",
           0, SCENE_KEEP_UNMAPPED_IDS | SCENE_REUSE_OBJECTS, holder);
  // obj3.5 lands at number 5 in the branch's id system, below the reused branch.
  ObjectId landed = MakeObjectId(branch->GetIdSystem(), 5);
  ASSERT_NE(FindNodeById(landed), nullptr);
  EXPECT_EQ(FindNodeById(landed)->GetParent(), branch);
  EXPECT_EQ(FindNodeById(3), branch);

  LogRecorder log;
  DialogAnswerer::Instance().Expect(0);
  // Two references are missing: obj7's and obj3.5's.
  EXPECT_EQ(ReportMissingReferences(), 2);
  std::vector<std::string> lines;
  for (const LogRecorder::Line& line : log.Lines()) {
    EXPECT_EQ(line.channel, "system");
    lines.push_back(line.text);
  }
  // Ids inside the branch print through its GlobalId.
  std::string system = std::to_string(branch->GetIdSystem());
  // The branch's GlobalId as written in the report lines.
  std::string global = "0x000000010000000000000ABC00000000";
  // The prefix before the colon is the referencing node's id system and number. An id inside the
  // branch is printed through the GlobalId and keeps its suffix (-1). A path whose owner is
  // missing is printed as written, without its suffix. A referencing node inside a branch names
  // that branch.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "0.7: Id " + global + ".9-1 not found, referenced by 7 (branch: none)",
                       system + ".5: Id 4.6 not found, referenced by " + global + ".5 (branch: door)",
                   }));
  // Reporting keeps the list.
  EXPECT_EQ(GetUnresolvedReferences().size(), 2u);
}

TEST_F(SceneLoaderIdTest, SavedHeadersCarryTheGlobalIdTheIdSystemAndTheOptions) {
  BuildBranch();
  ASSERT_TRUE(SaveSceneFile("scene.scene", holder, 0, 0x803));
  // rfind with start position 0 is a starts-with test: the header must open the file, before the
  // first object.
  EXPECT_EQ(temp.Read("scene.scene").rfind("version = 41\nidsystem = 0\nobj1 {\n", 0), 0u);
  // Saving inner from the branch's id system puts the branch's GlobalId and that id system into
  // the header.
  ASSERT_TRUE(SaveSceneFile("inside.scene", inner, branch->GetIdSystem(), 0x903));
  EXPECT_EQ(temp.Read("inside.scene").rfind("version = 41\nglobalid = 000000010000000000000ABC00000000\nidsystem = " +
                                                std::to_string(branch->GetIdSystem()) + "\ninclude_branches\nobj1 {\n",
                                            0),
            0u);

  // Only word 3 is set, so the GlobalId prints as 00000000000000000000000000000012.
  GlobalId given;
  given.words[3] = 0x12;
  // The header carries the given GlobalId, not the branch's own. Passing Gadget's class adds a
  // customdeclarations block that names power.
  ASSERT_TRUE(SaveBranchFile("door.branch", branch, given, branch->GetIdSystem(), Gadget::ClassRecord, 0x1));
  // Only the branch's contents are written. inner becomes obj1 with parent 0 and prev 0, so the
  // file does not refer to the branch itself.
  EXPECT_EQ(temp.Read("door.branch"),
            "version = 41\nglobalid = 00000000000000000000000000000012\nidsystem = " +
                std::to_string(branch->GetIdSystem()) +
                "\ncustomdeclarations {\nint power\n}\nobj1 {\n\tclass = \"Thing\"\n\tname = \"inner\"\n"
                "\tparent = 0\n\tprev = 0\n\tflags = 1\n\tlabel = \"\"\n\ttag = \n}\n");
}

// Records what a class conversion tells the world, and in which phase.
class Listener : public Thing {
 public:
  // The registered Listener class. GetClass returns it for every Listener.
  static inline ClassType* listenerClass = nullptr;
  // Shared across the whole test; cleared before each conversion.
  static inline std::vector<std::string> heard;
  ClassType* GetClass() const override { return listenerClass; }
  // The event block carries the id of the node concerned at index 1. Hear uses it to look the node
  // up by name.
  void OnCreation(Word* block) { Hear("nodecreation", block[1]); }
  void OnReparent(Word* block) { Hear("nodereparent", block[1]); }
  void OnLoaded(Word*) { Hear("loaded", GetId()); }

 private:
  // Each entry records the event, the node's name and the number of the scene phase at that
  // moment. Hear assumes the id is still registered.
  static void Hear(const char* what, ObjectId id) {
    heard.push_back(std::string(what) + " " + FindNodeById(id)->GetName() + " " + std::to_string(ScenePhase));
  }
};

TEST_F(SceneLoaderTest, ConversionNotifiesInTheInsertionPhaseOnlyWhenAsked) {
  // The third argument points at listenerClass, the same record that GetClass returns.
  auto* type = new ClassType("Listener", [] { return static_cast<Entity*>(new Listener); },
                             &Listener::listenerClass);
  Listener::listenerClass = type;
  type->SetParent(Thing::ClassRecord);
  // The two events are taken as handlers and "loaded" as a method of the node itself, so only the
  // converted node answers "loaded".
  type->AddMethod("nodecreation(entity)", Native<&Listener::OnCreation>, FUNCTION_HANDLER);
  type->AddMethod("nodereparent(entity)", Native<&Listener::OnReparent>, FUNCTION_HANDLER);
  type->AddMethod("loaded()", Native<&Listener::OnLoaded>, FUNCTION_METHOD);
  // ear is created by the class itself and does not sit in any tree. Subscribing it makes it hear
  // every creation and reparent event.
  auto* ear = static_cast<Listener*>(type->CreateInstance());
  ear->SetName("ear");
  ear->MoveToIdSystem(0);
  SubscribeToEvent("nodecreation", ear);
  SubscribeToEvent("nodereparent", ear);
  // Every entry expected below ends with the inserting phase's number.
  std::string phase = " " + std::to_string(SCENEPHASE_INSERTING);

  for (bool notify : {false, true}) {
    SCOPED_TRACE(notify);
    Thing* holder = Make<Thing>("holder", nullptr);
    Thing* node = Make<Thing>("node", holder);
    Make<Thing>("k1", node);
    Make<Thing>("k2", node);
    Listener::heard.clear();
    // Converts node into a Listener. With notify on, the creation, a second report per child and
    // "loaded" on the new subtree are sent as well.
    ConvertNodeClass(node, type, notify);
    // Every attach reports itself; notify adds the creation, a second report
    // per child and "loaded" on the new subtree.
    std::vector<std::string> expected{"nodereparent node" + phase, "nodereparent k1" + phase,
                                      "nodereparent k2" + phase};
    if (notify)
      expected = {"nodereparent node" + phase, "nodecreation node" + phase, "nodereparent k1" + phase,
                  "nodereparent k1" + phase,   "nodereparent k2" + phase,   "nodereparent k2" + phase,
                  "loaded node" + phase};
    EXPECT_EQ(Listener::heard, expected);
    // After the conversion the phase is none again.
    EXPECT_EQ(ScenePhase, SCENEPHASE_NONE);
  }
}

// A reference whose setter loads a scene file below its node once the
// reference is set.
class Hook : public Thing {
 public:
  // The registered Hook class, returned by GetClass.
  static inline ClassType* hookClass = nullptr;
  ClassType* GetClass() const override { return hookClass; }
  ObjectId GetHook() const { return hook; }
  // Any nonzero id loads hooked.scene below this node at once, so setting the reference starts a
  // nested load.
  void SetHook(ObjectId id) {
    hook = id;
    if (id) LoadSceneFile("hooked.scene", 0, SCENE_KEEP_UNMAPPED_IDS, this, nullptr, nullptr);
  }
  ObjectId hook = 0;
};

TEST_F(SceneLoaderTest, AReferenceSetterThatLoadsWhileReferencesAreRetriedLeavesTheListWhole) {
  auto* type = new ClassType("Hook", [] { return static_cast<Entity*>(new Hook); }, &Hook::hookClass);
  Hook::hookClass = type;
  type->SetParent(Thing::ClassRecord);
  // hook is a reference property to any Node. Its getter and setter are Hook's own, so a load that
  // sets it runs SetHook.
  type->AddProperty("hook", new RefProperty(VT_ENTITY_OF_CLASS + Node::ClassRecord->GetClassIndex()),
                    Getter<&Hook::GetHook>, Setter<&Hook::SetHook>);
  temp.Write("hooked.scene", "version = 41\nobj300 {\n\tclass = \"Thing\"\n\tname = \"hooked\"\n}\n");
  temp.Write("inner.scene", "version = 41\nobj77 {\n\tclass = \"Thing\"\n\tname = \"inner\"\n}\n");
  // hook waits for 77, which the nested load of n brings; setting it then
  // loads another file while the retry is under way. b's reference stays
  // unresolved.
  Thing* holder = Make<Thing>("holder", nullptr);
  std::vector<Node*> created;
  // obj1's hook = 77 waits on the unresolved list until n's nested load brings 77. Setting it
  // during that retry runs SetHook, which loads hooked.scene while the list is still being walked.
  LoadText("version = 41\n"
           "obj1 {\n\tclass = \"Hook\"\n\thook = 77\n}\n"
           "obj2 {\n\tclass = \"Thing\"\n\tname = \"b\"\n\ttarget = 99\n}\n"
           "obj3 {\n\tclass = \"Nest\"\n\tfile = \"inner.scene\"\n}\n",
           0, SCENE_KEEP_UNMAPPED_IDS, holder, &created);
  ASSERT_EQ(created.size(), 3u);
  auto* hook = static_cast<Hook*>(created[0]);
  // The retry set the reference, and the load started from SetHook put hooked below the hook node.
  EXPECT_EQ(hook->hook, 77u);
  ASSERT_NE(hook->GetFirstChild(), nullptr);
  EXPECT_STREQ(hook->GetFirstChild()->GetName(), "hooked");
  // Exactly one entry is left, b's 99. Hook's entry was removed once resolved, and the load
  // started during the retry neither cleared nor duplicated the list.
  ASSERT_EQ(GetUnresolvedReferences().size(), 1u);
  EXPECT_EQ(GetUnresolvedReferences().front().id, 99u);
}

// --- failed saves ------------------------------------------------------------

class RefusingSaveCheck : public SaveCheck {
 public:
  // Refuses every file, so no save can get past this check.
  bool CheckOutForSave(const char*, int) override { return false; }
};

TEST_F(SceneLoaderTest, FailedSavesReportFalseAndLeaveTheOldFile) {
  BuildScene();
  // blocker is a plain file, so "blocker/x.scene" has no folder to go in.
  temp.Write("blocker", "a file where a folder should be");
  temp.Write("kept.scene", "old contents");
  ASSERT_TRUE(fileSystem->CreateDirectory("folder.scene"));

  LogRecorder log;
  // The parent "folder" is a file: the save cannot even start.
  EXPECT_FALSE(SaveSceneFile("blocker/x.scene", root, 0, 0x803));
  // A folder stands where the file goes: the final rename fails.
  EXPECT_FALSE(SaveSceneFile("folder.scene", root, 0, 0x803));
  // The failed save leaves the folder standing where the file was meant to go.
  EXPECT_TRUE(fileSystem->GetAttributes("folder.scene") & FILE_DIRECTORY);

  // Nothing to save.
  EXPECT_FALSE(SaveSceneFile("nothing.scene", nullptr, 0, 0x803));
  EXPECT_FALSE(SaveBranchFile("nothing.branch", nullptr, GlobalId(), 0, nullptr, 0x1));
  EXPECT_FALSE(SaveSceneFile(nullptr, root, 0, 0x803));
  // None of the null-argument saves created a file.
  EXPECT_EQ(fileSystem->GetAttributes("nothing.scene"), FILE_MISSING);

  // The version-control check refuses.
  RefusingSaveCheck refusing;
  // The check is removed right after this one save, so later saves in the test are not refused.
  SetSaveCheck(&refusing);
  EXPECT_FALSE(SaveSceneFile("kept.scene", root, 0, 0x803));
  SetSaveCheck(nullptr);
  // The refused save left the existing file untouched.
  EXPECT_EQ(temp.Read("kept.scene"), "old contents");

  // The disk takes no more than a few bytes: the writes fail half-way.
  struct rlimit saved;
  // The current limit is kept so that it can be restored.
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of ending the
  // process.
  sighandler_t previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  bool saved64 = SaveSceneFile("kept.scene", root, 0, 0x803);
  // The limit and the signal handler are restored before any checks, so later file access in the
  // test is not capped at 64 bytes.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved64);
  // The write failed part-way, and the old file still holds its old contents.
  EXPECT_EQ(temp.Read("kept.scene"), "old contents");
}

}  // namespace

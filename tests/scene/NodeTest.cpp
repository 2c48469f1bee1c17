#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SceneFixture.h"
#include "common/LogRecorder.h"
#include "core/ClassType.h"
#include "core/IdRegistry.h"
#include "core/Property.h"
#include "core/ScriptFunction.h"
#include "scene/NamedEvents.h"
#include "scene/Node.h"

namespace {

class NodeTreeTest : public SceneTest {};

// Names of the children of parent in child order, checked against the backward
// links too.
std::string ChildNames(const Node* parent) {
  std::string names;
  const Node* previous = nullptr;
  for (Node* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(child->GetPrevSibling(), previous);
    if (!names.empty()) names += ' ';
    names += child->GetName();
    previous = child;
  }
  EXPECT_EQ(parent->GetLastChild(), previous);
  return names;
}

std::string PreOrder(Node* root) {
  std::string names;
  for (Node* node = root; node; node = node->GetNextInSubtree(root, true)) {
    if (!names.empty()) names += ' ';
    names += node->GetName();
  }
  return names;
}

TEST_F(NodeTreeTest, AttachOrder) {
  struct Case {
    const char* how;
    std::string expected;
  };
  const Case cases[] = {
      {"first", "c b a"},
      {"last", "a b c"},
      {"after", "a c b"},  // b after a, then c after a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Probe* parent = Make("parent");
    Probe* a = Make("a");
    Probe* b = Make("b");
    Probe* d = Make("c");
    std::string how = c.how;
    for (Probe* child : {a, b, d}) {
      if (how == "first")
        child->AttachTo(parent);
      else if (how == "last")
        child->AttachAsLastChild(parent);
      else
        child->InsertAfter(parent, child == a ? nullptr : a);
    }
    EXPECT_EQ(ChildNames(parent), c.expected);
    EXPECT_EQ(parent->GetNumChildren(), 3);
    parent->Destroy();
  }
}

TEST_F(NodeTreeTest, EveryAttachSendsNodeReparent) {
  Probe* root = Make("root");
  SubscribeClassToEvent("nodereparent", Probe::ClassRecord);
  Probe* a = Make("a");
  Probe* b = Make("b");
  a->AttachTo(root);
  b->AttachAsLastChild(root);
  a->InsertAfter(root, b);
  EXPECT_EQ(ReceiversOf("nodereparent"), "root a b root a b root a b");
  // The argument is the attached node.
  std::vector<Word> arguments;
  for (const Receipt& receipt : Journal()) arguments.push_back(receipt.words[1]);
  EXPECT_EQ(arguments[0], a->GetId());
  EXPECT_EQ(arguments[3], b->GetId());
  EXPECT_EQ(ChildNames(root), "b a");
}

TEST_F(NodeTreeTest, DetachUnlinksAndResetsDerivedBits) {
  Probe* root = Make("root");
  Probe* a = Make("a", root);
  Probe* b = Make("b", root);
  Probe* d = Make("c", root);
  root->SetFlag(NODE_ENABLED | NODE_LOCKED, false);
  root->SetFlag(NODE_LOCKED, true);
  for (Probe* child : {b, a, d}) {
    child->Detach();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetPrevSibling(), nullptr);
    EXPECT_EQ(child->GetNextSibling(), nullptr);
    EXPECT_EQ(child->GetFlags() & (NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK), NODE_PARENTS_ENABLED);
  }
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  EXPECT_EQ(root->GetLastChild(), nullptr);
}

// The flags of a chain root - mid - leaf (and mid's second child side) after each
// step, written as the low nibble (ENABLED 1, PARENTS_ENABLED 2, LOCKED 4,
// INDIRECT_LOCK 8).
TEST_F(NodeTreeTest, DerivedBitsFollowTheSubtree) {
  Probe* root = Make("root");
  Probe* mid = Make("mid", root);
  Probe* leaf = Make("leaf", mid);
  Probe* side = Make("side", mid);
  Probe* loose = Make("loose");
  struct Step {
    const char* what;
    std::function<void()> run;
    uint32 root, mid, leaf, side;
  };
  const Step steps[] = {
      {"start", [] {}, 3, 3, 3, 3},
      {"disable root", [&] { root->SetEnabled(false); }, 2, 1, 1, 1},
      {"disable mid too", [&] { mid->SetEnabled(false); }, 2, 0, 1, 1},
      {"enable root: mid stays off", [&] { root->SetEnabled(true); }, 3, 2, 1, 1},
      {"enable mid", [&] { mid->SetEnabled(true); }, 3, 3, 3, 3},
      {"disable leaf only", [&] { leaf->SetEnabled(false); }, 3, 3, 2, 3},
      {"lock root", [&] { root->SetFlag(NODE_LOCKED, true); }, 7, 11, 10, 11},
      {"lock mid too", [&] { mid->SetFlag(NODE_LOCKED, true); }, 7, 15, 10, 11},
      {"unlock root: mid locks its own", [&] { root->SetFlag(NODE_LOCKED, false); }, 3, 7, 10, 11},
      {"unlock mid", [&] { mid->SetFlag(NODE_LOCKED, false); }, 3, 3, 2, 3},
      {"move side below a disabled locked node",
       [&] {
         loose->SetFlags(NODE_LOCKED | NODE_PARENTS_ENABLED, ~0u);
         side->AttachTo(loose);
       },
       3, 3, 2, 9},
      {"detach side", [&] { side->Detach(); }, 3, 3, 2, 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(root->GetFlags() & 15, step.root);
    EXPECT_EQ(mid->GetFlags() & 15, step.mid);
    EXPECT_EQ(leaf->GetFlags() & 15, step.leaf);
    EXPECT_EQ(side->GetFlags() & 15, step.side);
  }
  // Bits of subclasses and the editor bits ride along untouched.
  leaf->SetFlags(0x20000 | NODE_EXPANDED, 0x20000 | NODE_EXPANDED);
  root->SetEnabled(false);
  EXPECT_EQ(leaf->GetFlags(), 0x20000u | NODE_EXPANDED);
}

TEST_F(NodeTreeTest, ScriptFlagsHideAndProtectDerivedAndSelectedBits) {
  Probe* root = Make("root");
  Probe* child = Make("child", root);
  root->SetFlag(NODE_LOCKED, true);
  child->SetFlag(NODE_SELECTED, true);
  EXPECT_EQ(child->GetFlags(), uint32(NODE_ENABLED | NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK | NODE_SELECTED));
  EXPECT_EQ(child->GetScriptFlags(), uint32(NODE_ENABLED));
  // Writing zero cannot clear the derived bits or the selection.
  child->SetScriptFlags(0);
  EXPECT_EQ(child->GetFlags(), uint32(NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK | NODE_SELECTED));
  // Writing everything cannot set them either.
  Probe* other = Make("other");
  other->SetFlags(0, ~0u);
  other->SetScriptFlags(0xFFFFFFFF);
  EXPECT_EQ(other->GetFlags() & (NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK | NODE_SELECTED), 0u);
  EXPECT_EQ(other->GetFlags() & NODE_SCRIPT_FLAGS_MASK, uint32(NODE_SCRIPT_FLAGS_MASK));
}

TEST_F(NodeTreeTest, UpdateVersionRepacksTheOlderFlagLayout) {
  // Old layout: 1 enabled, 64 parents enabled, 16 locked, 32 indirect lock, 8
  // expanded. The repacked word goes through the script mask, so the bits 2, 8
  // and 64 keep what the word had and bits from 0x10000 up stay.
  struct Case {
    uint32 before;
    int step;
    uint32 after;
  };
  const Case cases[] = {
      {1 | 2 | 16, 3, NODE_ENABLED | NODE_PARENTS_ENABLED | NODE_LOCKED},
      {1 | 8, 3, NODE_ENABLED | NODE_INDIRECT_LOCK | NODE_EXPANDED},
      {64 | 32, 3, 64},
      {1 | 0x100 | 0x20000, 3, NODE_ENABLED | 0x20000},
      {1 | 16, 2, 1 | 16},  // only step 3 changes anything
      {1 | 16, 4, 1 | 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    Probe* node = Make("n");
    node->SetFlags(c.before, ~0u);
    node->UpdateVersion(c.step);
    EXPECT_EQ(node->GetFlags(), c.after);
    node->Destroy();
  }
}

// Tree for the searches: root "Root" > a "Alpha" (> a1 "alpha-one" > a11 "Deep"),
// b "Beta" (> b1 "Deep"); the subclass instances are b (SubB) and a11 (SubA1).
class NodeSearchTest : public NodeTreeTest {
 protected:
  void SetUp() override {
    NodeTreeTest::SetUp();
    root = Make("Root");
    a = Make("Alpha", root);
    a1 = Make("alpha-one", a);
    a11 = Make("Deep", a1, SubA1::ClassRecord);
    b = Make("Beta", root, SubB::ClassRecord);
    b1 = Make("Deep", b);
  }
  Probe *root, *a, *a1, *a11, *b, *b1;
};

TEST_F(NodeSearchTest, FindNodeOptions) {
  struct Case {
    const char* from;
    const char* text;
    uint32 options;
    const char* found;  // the expected node's label, "" for none
  };
  const Case cases[] = {
      {"root", "Alpha", 0, "a"},
      {"root", "alpha", 0, "a"},                         // ignoring case
      {"root", "alpha", FINDNODE_CASESENSITIVE, ""},
      {"root", "Deep", 0, ""},                           // not a direct child
      {"root", "Deep", FINDNODE_RECURSIVE, "a11"},       // pre-order: a's subtree first
      {"root", "Root", 0, ""},                           // the node itself is not tested
      {"root", "Root", FINDNODE_INCLUDEROOT, "root"},
      {"root", "ALPHA-O", FINDNODE_SUBSTRING | FINDNODE_RECURSIVE, "a1"},
      {"root", "ALPHA-O", FINDNODE_SUBSTRING | FINDNODE_RECURSIVE | FINDNODE_CASESENSITIVE, ""},
      {"root", "pha-o", FINDNODE_SUBSTRING | FINDNODE_RECURSIVE | FINDNODE_CASESENSITIVE, "a1"},
      {"root", "SubB", FINDNODE_BYCLASSNAME, "b"},
      {"root", "suba1", FINDNODE_BYCLASSNAME | FINDNODE_RECURSIVE, "a11"},
      {"root", "SubA1", FINDNODE_BYCLASSNAME, ""},
      {"root", "Root", 3, ""},                           // 3 compares names, like 0
      {"root", "Beta", 3, "b"},
      {"root", "Alpha", FINDNODE_FINDNEXT, "a"},
      {"a11", "Alpha", FINDNODE_ANCESTOR, ""},           // the parent only
      {"a11", "alpha-one", FINDNODE_ANCESTOR, "a1"},
      {"a11", "Alpha", FINDNODE_ANCESTOR | FINDNODE_RECURSIVE, "a"},
      {"a11", "Root", FINDNODE_ANCESTOR | FINDNODE_RECURSIVE, "root"},
      {"a11", "Deep", FINDNODE_ANCESTOR | FINDNODE_RECURSIVE, ""},
      {"a11", "Deep", FINDNODE_ANCESTOR | FINDNODE_INCLUDEROOT, "a11"},
      {"b", "Deep", FINDNODE_RECURSIVE, "b1"},
      {"b1", "x", FINDNODE_RECURSIVE, ""},
  };
  const std::map<std::string, Node*> nodes = {{"root", root}, {"a", a}, {"a1", a1},
                                               {"a11", a11},   {"b", b}, {"b1", b1}};
  auto label = [&](const Node* node) -> std::string {
    for (auto& [text, candidate] : nodes)
      if (candidate == node) return text;
    return "";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.text + " " + std::to_string(c.options));
    EXPECT_EQ(label(nodes.at(c.from)->FindNode(c.text, c.options)), c.found);
  }
  EXPECT_EQ(root->FindNode(nullptr, FINDNODE_RECURSIVE), nullptr);
}

TEST_F(NodeSearchTest, SubtreeSearchesAndChildLookups) {
  EXPECT_EQ(root->FindByName("Root"), root);  // the node itself first
  EXPECT_EQ(root->FindByName("Deep"), a11);
  EXPECT_EQ(b->FindByName("Deep"), b1);
  EXPECT_EQ(a->FindByName("Beta"), nullptr);  // stays inside the subtree
  EXPECT_EQ(root->FindByName("deep"), nullptr);
  EXPECT_EQ(root->FindByName(nullptr), nullptr);
  EXPECT_EQ(root->FindByClassName("SubB"), b);
  EXPECT_EQ(root->FindByClassName("Probe"), root);
  EXPECT_EQ(root->FindByImplicitName(""), root);  // plain nodes have no implicit name
  EXPECT_EQ(root->GetChildByName("BETA"), b);
  EXPECT_EQ(root->GetChildByName("Deep"), nullptr);
  EXPECT_EQ(root->GetChildByName(nullptr), nullptr);
  EXPECT_EQ(root->GetChildByImplicitName(""), a);
  EXPECT_EQ(root->GetChild(-3), a);
  EXPECT_EQ(root->GetChild(1), b);
  EXPECT_EQ(root->GetChild(2), nullptr);
}

TEST_F(NodeSearchTest, GetNextWalksPreOrderPastTheSubtree) {
  std::string names;
  for (Node* node = root; node; node = node->GetNext(true)) names += std::string(node->GetName()) + ",";
  EXPECT_EQ(names, "Root,Alpha,alpha-one,Deep,Beta,Deep,");
  EXPECT_EQ(a->GetNext(false), b);     // skips a's children
  EXPECT_EQ(a11->GetNext(true), b);    // climbs out of a's subtree
  EXPECT_EQ(b1->GetNext(true), nullptr);
  EXPECT_EQ(a11->GetNextInSubtree(a, true), nullptr);
  EXPECT_EQ(PreOrder(a), "Alpha alpha-one Deep");
}

TEST_F(NodeTreeTest, CycleGuards) {
  struct Case {
    const char* what;
    std::function<void(Probe* top, Probe* child, Probe* grandchild)> run;
  };
  const Case cases[] = {
      {"parent := itself", [](Probe* top, Probe*, Probe*) { top->SetParent(top); }},
      {"parent := grandchild", [](Probe* top, Probe*, Probe* g) { top->SetParent(g); }},
      {"prev := own grandchild (its parent is below)", [](Probe*, Probe* c, Probe* g) {
         Probe* below = Make("below", g);
         c->SetPrevSibling(below);
       }},
      {"prev := itself", [](Probe*, Probe* c, Probe*) { c->SetPrevSibling(c); }},
      {"attach to own child", [](Probe* top, Probe* c, Probe*) {
         top->Detach();
         top->AttachTo(c);
       }},
      {"attach last to itself", [](Probe* top, Probe*, Probe*) { top->AttachAsLastChild(top); }},
      {"insert below grandchild", [](Probe* top, Probe*, Probe* g) { top->InsertAfter(g, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe* holder = Make("holder");
    Probe* top = Make("top", holder);
    Probe* child = Make("child", top);
    Probe* grandchild = Make("grandchild", child);
    Probe* sibling = Make("sibling", top);
    LogRecorder log;
    c.run(top, child, grandchild);
    // Every walk up from the deepest node ends at a root, and the walk over the
    // subtree of the top ends.
    int steps = 0;
    for (Node* node = grandchild; node && steps < 10; node = node->GetParent()) ++steps;
    EXPECT_LT(steps, 10);
    EXPECT_EQ(child->GetParent(), top);
    EXPECT_EQ(grandchild->GetParent(), child);
    EXPECT_EQ(ChildNames(top), "child sibling");
    EXPECT_EQ(sibling->GetParent(), top);
    if (!top->GetParent()) top->AttachTo(holder);
    holder->Destroy();
  }
}

TEST_F(NodeTreeTest, SetPrevSiblingReordersMovesAndDetaches) {
  Probe* root = Make("root");
  Probe* a = Make("a", root);
  Probe* b = Make("b", root);
  Probe* d = Make("c", root);
  Probe* other = Make("other");
  Probe* x = Make("x", other);
  SubscribeClassToEvent("nodereorder", Probe::ClassRecord);
  SubscribeClassToEvent("nodereparent", Probe::ClassRecord);

  d->SetPrevSibling(a);  // within one parent: a reorder
  EXPECT_EQ(ChildNames(root), "a c b");
  d->SetPrevSibling(nullptr);  // first
  EXPECT_EQ(ChildNames(root), "c a b");
  d->SetPrevSibling(b);  // last
  EXPECT_EQ(ChildNames(root), "a b c");
  EXPECT_EQ(ReceiversOf("nodereorder"), "root a b c other x root a b c other x root a b c other x");
  EXPECT_EQ(ReceiversOf("nodereparent"), "");
  b->SetPrevSibling(a);  // already there: nothing
  EXPECT_EQ(Journal().size(), 18u);

  Journal().clear();
  b->SetPrevSibling(x);  // another parent: a move, sent as a reparent
  EXPECT_EQ(ChildNames(root), "a c");
  EXPECT_EQ(ChildNames(other), "x b");
  EXPECT_EQ(ReceiversOf("nodereorder"), "");
  EXPECT_FALSE(ReceiversOf("nodereparent").empty());

  a->SetPrevSibling(other);  // a root as prev: detached
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(ChildNames(root), "c");
  a->SetPrevSibling(other);  // detached next to a detached prev: nothing to do
  EXPECT_EQ(a->GetPrevSibling(), nullptr);
  EXPECT_EQ(other->GetNextSibling(), nullptr);
}

// A node that gives its children an id system of their own, like a branch.
class IdSystemOwner : public Probe {
 public:
  int ownSystem = 0;
  int GetIdSystem() const override { return ownSystem; }
};

TEST_F(NodeTreeTest, MoveToIdSystem) {
  Probe* root = Make("root");
  root->MoveToIdSystem(0);
  EXPECT_EQ(IdSystemOf(root->GetId()), 0);
  EXPECT_NE(IdNumber(root->GetId()), 0u);

  // A detached subtree gets ids in system 0 while it is built, then follows
  // its top into the branch's system when attached below it.
  auto* branch = new IdSystemOwner;
  branch->SetName("branch");
  branch->AttachTo(root);
  branch->ownSystem = IdRegistry::AllocateIdSystem(branch);
  ASSERT_GT(branch->ownSystem, 0);
  Probe* top = Make("top");
  Probe* child = Make("child", top);
  Probe* grandchild = Make("grandchild", child);
  EXPECT_EQ(IdSystemOf(grandchild->GetId()), 0);
  top->AttachTo(branch);
  for (Probe* node : {top, child, grandchild}) {
    SCOPED_TRACE(node->GetName());
    EXPECT_EQ(IdSystemOf(node->GetId()), branch->ownSystem);
    EXPECT_NE(IdNumber(node->GetId()), 0u);
    EXPECT_EQ(FindObjectById(node->GetId()), node);
  }
  EXPECT_NE(top->GetId(), child->GetId());

  // A branch moved to another id system keeps its children's ids.
  ObjectId topId = top->GetId();
  int otherSystem = IdRegistry::AllocateIdSystem(nullptr);
  Probe* elsewhere = Make("elsewhere");
  elsewhere->MoveToIdSystem(otherSystem);
  branch->SetParent(elsewhere);
  EXPECT_EQ(IdSystemOf(branch->GetId()), otherSystem);
  EXPECT_EQ(top->GetId(), topId);

  // Same system and id 0: only the node itself gets a number.
  Probe* fresh = Make("fresh");
  auto* below = Make("below", fresh);
  below->SetId(0);
  fresh->SetId(0);
  fresh->MoveToIdSystem(0);
  EXPECT_NE(fresh->GetId(), 0u);
  EXPECT_EQ(below->GetId(), 0u);
}

// Records the tree notifications it hears, then passes them on as overrides do.
std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

class Witness : public Probe {
 public:
  void OnSubtreeChanged(Node* node, bool attached) override {
    Heard().push_back(std::string("S ") + GetName() + " " + node->GetName() + (attached ? "+" : "-"));
    Probe::OnSubtreeChanged(node, attached);
  }
  void OnParentChanged(Node* parent, bool attached) override {
    Heard().push_back(std::string("P ") + GetName() + (attached ? "+" : "-"));
    Probe::OnParentChanged(parent, attached);
  }
};

Witness* MakeWitness(const char* name, Node* parent) {
  auto* witness = new Witness;
  witness->SetName(name);
  if (parent) witness->AttachAsLastChild(parent);
  return witness;
}

// The subtree hears of its new parent in pre-order, then the ancestors hear of
// the subtree, nearest first. While a subtree dies, its live ancestors hear of
// each death, deepest first; the dying nodes themselves hear nothing.
TEST_F(NodeTreeTest, TreeNotificationOrder) {
  Witness* h1 = MakeWitness("h1", nullptr);
  Witness* h2 = MakeWitness("h2", h1);
  Witness* w1 = MakeWitness("w1", nullptr);
  Witness* w2 = MakeWitness("w2", w1);
  MakeWitness("w3", w2);
  MakeWitness("w4", w1);
  struct Step {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> heard;
  };
  const Step steps[] = {
      {"attach", [&] { w1->AttachTo(h2); },
       {"P w1+", "P w2+", "P w3+", "P w4+", "S h2 w1+", "S h1 w1+"}},
      {"detach", [&] { w1->Detach(); }, {"S h2 w1-", "S h1 w1-", "P w1-", "P w2-", "P w3-", "P w4-"}},
      {"destroy below", [&] {
         w1->AttachTo(h2);
         Heard().clear();
         w1->Destroy();
       },
       {"S h2 w3-", "S h1 w3-", "S h2 w2-", "S h1 w2-", "S h2 w4-", "S h1 w4-", "S h2 w1-", "S h1 w1-"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    Heard().clear();
    step.run();
    EXPECT_EQ(Heard(), step.heard);
  }
  EXPECT_EQ(h2->GetFirstChild(), nullptr);
}

// Switching the enabled and the locked bit at once tells each child's subtree of
// the first, then of the second; every node is announced after its descendants.
TEST_F(NodeTreeTest, FlagChangesSpreadInRecursionOrder) {
  Probe* root = Make("root");
  Probe* a = Make("a", root);
  Make("a1", a);
  Make("b", root);
  std::vector<std::string>& heard = Heard();
  heard.clear();
  Node::FlagsProperty->AddChangeCallback(
      nullptr,
      [](Entity* object, const void* oldValue, const void* newValue) {
        Heard().push_back(std::string(object->GetName()) + " " +
                          std::to_string(*static_cast<const Word*>(oldValue)) + ">" +
                          std::to_string(*static_cast<const Word*>(newValue)));
      },
      0);
  root->SetFlags(NODE_LOCKED, NODE_ENABLED | NODE_LOCKED);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1 3>1", "a 3>1", "b 3>1", "a1 1>9", "a 1>9", "b 1>9", "root 3>6"}));
}

TEST_F(NodeTreeTest, MoveToIdSystemNumbersTheSubtreeInPreOrder) {
  Probe* top = Make("top");
  Probe* a = Make("a", top);
  Probe* a1 = Make("a1", a);
  Probe* b = Make("b", top);
  int system = IdRegistry::AllocateIdSystem(nullptr);
  top->MoveToIdSystem(system);
  std::vector<uint32> numbers;
  for (Probe* node : {top, a, a1, b}) {
    EXPECT_EQ(IdSystemOf(node->GetId()), system) << node->GetName();
    numbers.push_back(IdNumber(node->GetId()));
  }
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_EQ(std::set<uint32>(numbers.begin(), numbers.end()).size(), numbers.size());
}

// A chain as deep as a scene file can make (the loader links by "parent" ids):
// no walk may recurse by depth. The chain is four stretches of 50,000 nodes, each
// headed by a node that gives its stretch an id system of its own (one system
// holds at most 65,535 ids). Stretches are joined pairwise, each below the end of
// one as long as itself, which keeps building near linear.
TEST_F(NodeTreeTest, DeepChainsAreWalkedWithoutDeepRecursion) {
  constexpr int kStretch = 50000;
  constexpr int kStretches = 4;
  Witness* holder = MakeWitness("holder", nullptr);
  std::vector<std::pair<Node*, Node*>> pieces;  // (top, end) of each chain piece
  for (int s = 0; s < kStretches; ++s) {
    auto* head = new IdSystemOwner;
    head->ownSystem = IdRegistry::AllocateIdSystem(head);
    pieces.push_back({head, head});
    for (int i = 1; i < kStretch; ++i) {
      auto* node = new Node;
      node->MoveToIdSystem(head->ownSystem);
      pieces.push_back({node, node});
    }
  }
  Node* root = pieces.front().first;
  Node* leaf = pieces.back().first;
  root->SetName("root");
  leaf->SetName("leaf");
  while (pieces.size() > 1) {
    std::vector<std::pair<Node*, Node*>> joined;
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      pieces[i + 1].first->AttachTo(pieces[i].second);
      joined.push_back({pieces[i].first, pieces[i + 1].second});
    }
    if (pieces.size() % 2) joined.push_back(pieces.back());
    pieces.swap(joined);
  }
  Heard().clear();
  root->AttachTo(holder);
  EXPECT_EQ(Heard(), std::vector<std::string>{"S holder root+"});

  EXPECT_EQ(root->FindNode("LEAF", FINDNODE_RECURSIVE), leaf);
  EXPECT_EQ(root->FindByName("leaf"), leaf);
  EXPECT_EQ(leaf->FindNode("holder", FINDNODE_ANCESTOR | FINDNODE_RECURSIVE), holder);
  holder->SetEnabled(false);
  EXPECT_FALSE(leaf->HasFlag(NODE_PARENTS_ENABLED));
  holder->SetEnabled(true);
  root->SetFlag(NODE_LOCKED, true);
  EXPECT_EQ(leaf->GetFlags() & 15, uint32(NODE_ENABLED | NODE_PARENTS_ENABLED | NODE_INDIRECT_LOCK));

  // Destroying it: "nodedeletion" from the root down to the leaf, and the holder
  // hears of each death, the leaf's first.
  Probe* observer = Make("observer");
  SubscribeToEvent("nodedeletion", observer);
  Journal().clear();
  Heard().clear();
  root->Destroy();
  ASSERT_EQ(Journal().size(), size_t(kStretch * kStretches));
  EXPECT_EQ(Journal().front().subject, "root");
  EXPECT_EQ(Journal().back().subject, "leaf");
  EXPECT_TRUE(Journal().back().subjectLinked);
  ASSERT_EQ(Heard().size(), size_t(kStretch * kStretches));
  EXPECT_EQ(Heard().front(), "S holder leaf-");
  EXPECT_EQ(Heard().back(), "S holder root-");
  EXPECT_EQ(holder->GetFirstChild(), nullptr);
}

TEST_F(NodeTreeTest, MarkStamps) {
  Probe* a = Make("a");
  Probe* b = Make("b");
  EXPECT_FALSE(a->IsMarked());  // new nodes are unmarked
  a->Mark();
  b->Mark();
  EXPECT_TRUE(a->IsMarked());
  b->Unmark();
  EXPECT_FALSE(b->IsMarked());
  Node::UnmarkAll();
  EXPECT_FALSE(a->IsMarked());
  a->Mark();
  EXPECT_TRUE(a->IsMarked());

  EXPECT_FALSE(a->IsVisited());
  Node::BeginVisit();
  a->SetVisited();
  EXPECT_TRUE(a->IsVisited());
  EXPECT_FALSE(b->IsVisited());
  Node::BeginVisit();
  EXPECT_FALSE(a->IsVisited());
}

TEST_F(NodeTreeTest, DestructionSendsNodeDeletionParentFirstWhileLinked) {
  Probe* holder = Make("holder");
  Probe* root = Make("root", holder);
  Probe* a = Make("a", root);
  Make("a1", a);
  Make("a2", a);
  Make("b", root);
  SubscribeClassToEvent("nodedeletion", Probe::ClassRecord);
  // Each deletion reaches every live probe; the holder hears all of them.
  Journal().clear();
  root->Destroy();
  std::vector<std::string> order;
  for (const Receipt& receipt : Journal())
    if (receipt.receiver == "holder") order.push_back(receipt.subject + (receipt.subjectLinked ? "+" : "-"));
  EXPECT_EQ(order, (std::vector<std::string>{"root+", "a+", "a1+", "a2+", "b+"}));
  // A dying node no longer hears the deletions of its descendants.
  EXPECT_EQ(ReceiversOf("nodedeletion"), "holder root a a1 a2 b holder a a1 a2 b holder a1 a2 b holder a2 b holder b");
  EXPECT_EQ(holder->GetFirstChild(), nullptr);
  EXPECT_EQ(LiveProbeCount(), 1);
}

TEST_F(NodeTreeTest, DeletionHandlersMayDeleteOtherNodes) {
  // Tree root > (a > a1, b). The handler of a's own "nodedeletion" destroys the
  // victim once; `start` is the node destroyed by the test.
  struct Case {
    const char* what;
    const char* victim;
    const char* start;
  };
  const Case cases[] = {
      {"its next sibling", "b", "root"},
      {"its dying parent", "root", "root"},
      {"itself again", "a", "root"},
      {"its own child", "a1", "root"},
      {"its live parent, which then dies first", "root", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Probe* root = Make("root");
    Probe* a = Make("a", root);
    Make("a1", a);
    Make("b", root);
    SubscribeToEvent("nodedeletion", a);
    bool done = false;
    std::string victim = c.victim;
    a->action = [&done, victim, root](Probe*) {
      if (done || Journal().back().subject != "a") return;
      done = true;
      root->FindByName(victim.c_str())->Destroy();
    };
    root->FindByName(c.start)->Destroy();
    EXPECT_TRUE(done);
    EXPECT_EQ(LiveProbeCount(), 0);
  }
}

TEST_F(NodeTreeTest, DeleteAllChildren) {
  Probe* root = Make("root");
  Make("a", root);
  Make("b", Make("c", root));
  root->DeleteAllChildren();
  EXPECT_EQ(root->GetFirstChild(), nullptr);
  EXPECT_EQ(LiveProbeCount(), 1);
}

// The script interface, called the way scripts call it: through the class's
// method table with an argument block.
TEST_F(NodeSearchTest, ScriptMethodsThroughTheClassTable) {
  auto call = [](Node* node, const char* method, std::vector<Word> arguments) {
    ScriptFunction* function = node->FindMethod(method);
    EXPECT_NE(function, nullptr) << method;
    if (!function) return Word(0xBAD);
    arguments.insert(arguments.begin(), 0);
    arguments.resize(8);
    function->Call(node, arguments.data());
    return arguments[0];
  };
  EXPECT_EQ(call(root, "GetFirstChild", {}), a->GetId());
  EXPECT_EQ(call(root, "GetLastChild", {}), b->GetId());
  EXPECT_EQ(call(b, "GetPrevSibling", {}), a->GetId());
  EXPECT_EQ(call(b, "GetNextSibling", {}), 0u);
  EXPECT_EQ(call(root, "GetNumChildren", {}), 2u);
  EXPECT_EQ(call(root, "GetChild", {1}), b->GetId());
  EXPECT_EQ(call(root, "GetChild", {Word(-1)}), a->GetId());
  EXPECT_EQ(call(root, "GetChild", {5}), 0u);
  EXPECT_EQ(call(a11, "GetNext", {1}), b->GetId());
  EXPECT_EQ(call(root, "FindNode", {PointerToWord("deep"), FINDNODE_RECURSIVE}), a11->GetId());
  EXPECT_EQ(call(root, "FindNode", {0, FINDNODE_RECURSIVE}), 0u);
  EXPECT_EQ(call(root, "FindNodeByName", {0}), 0u);
  EXPECT_EQ(call(root, "FindNodeByClassName", {0}), 0u);
  EXPECT_EQ(call(root, "FindNodeByImplicitName", {0}), 0u);
  EXPECT_EQ(call(root, "FindNodeByClassName", {PointerToWord("SubA1")}), a11->GetId());
  EXPECT_EQ(call(root, "GetChildByName", {PointerToWord("alpha")}), a->GetId());
  EXPECT_EQ(call(root, "GetNodeFlag", {NODE_LOCKED | NODE_ENABLED}), 1u);
  EXPECT_EQ(call(root, "GetNodeFlag", {NODE_LOCKED}), 0u);
  call(b, "SetEnabled", {0});
  EXPECT_EQ(call(b, "IsEnabled", {}), 0u);
  EXPECT_EQ(call(b1, "IsEnabled", {}), 0u);
  EXPECT_EQ(call(a, "IsEnabled", {}), 1u);
  call(a, "Mark", {});
  EXPECT_EQ(call(a, "IsMarked", {}), 1u);
  call(a, "UnmarkAll", {});
  EXPECT_EQ(call(a, "IsMarked", {}), 0u);
  call(a, "DeleteAllChildren", {});
  EXPECT_EQ(a->GetFirstChild(), nullptr);
}

TEST_F(NodeTreeTest, ClassRegistration) {
  ClassType* type = Node::ClassRecord;
  ASSERT_NE(type, nullptr);
  EXPECT_STREQ(type->GetName(), "Node");
  EXPECT_EQ(type->GetParent(), Entity::ClassRecord);
  EXPECT_EQ(type->GetCategory(), "SceneTree");
  Entity* made = CreateInstanceOfClass("Node");
  ASSERT_NE(dynamic_cast<Node*>(made), nullptr);
  EXPECT_EQ(static_cast<Node*>(made)->GetFlags(), uint32(NODE_ENABLED | NODE_PARENTS_ENABLED));
  made->Destroy();

  const char* methods[] = {"SetEnabled",     "IsEnabled",        "FindNode",
                           "FindNodeByName", "FindNodeByClassName", "FindNodeByImplicitName",
                           "GetChildByName", "GetChildByImplicitName", "GetFirstChild",
                           "GetLastChild",   "GetPrevSibling",   "GetNextSibling",
                           "GetNext",        "Mark",             "Unmark",
                           "IsMarked",       "UnmarkAll",        "DeleteAllChildren",
                           "GetNumChildren", "GetChild",         "GetNodeFlag"};
  ASSERT_EQ(type->GetOwnMethods().size(), std::size(methods));
  for (size_t i = 0; i < std::size(methods); ++i) {
    ScriptFunction* function = type->GetOwnMethods()[i];
    EXPECT_STREQ(function->GetName(), methods[i]);
    EXPECT_TRUE(function->HasNative()) << methods[i];
    EXPECT_EQ(function->GetFlags(), i == 1 ? 2u : 66u) << methods[i];
  }

  const std::pair<const char*, int32> constants[] = {
      {"NODE_ENABLED", 1},           {"NODE_PARENTS_ENABLED", 2},   {"NODE_LOCKED", 4},
      {"NODE_INDIRECT_LOCK", 8},     {"NODE_EXPANDED", 16},         {"NODE_HIGHLIGHTED", 32},
      {"NODE_SELECTED", 64},         {"FINDNODE_BYNAME", 0},        {"FINDNODE_BYCLASSNAME", 1},
      {"FINDNODE_BYIMPLICITNAME", 2}, {"FINDNODE_SUBSTRING", 256},  {"FINDNODE_CASESENSITIVE", 512},
      {"FINDNODE_RECURSIVE", 1024},  {"FINDNODE_ANCESTOR", 2048},   {"FINDNODE_FINDNEXT", 4096},
      {"FINDNODE_INCLUDEROOT", 8192}, {"UPDATE_NONE", 0},           {"UPDATE_GAME", 1},
      {"UPDATE_EDITOR", 2},          {"UPDATE_MICRO", 3},
  };
  for (auto& [name, value] : constants) {
    int32 found = -1;
    EXPECT_TRUE(LookupScriptConstant(name, found)) << name;
    EXPECT_EQ(found, value) << name;
  }
}

}  // namespace

// ClickHandler over frames: a scripted mouse over two drawables side by side
// (A at pixels 0..10, B at 10..20, both at distance 5), a probe receiving
// "click", and the event bits each frame gives.
#include "devicenodes/ClickHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InputNodeFixture.h"
#include "core/ScriptFunction.h"

namespace {

using platform::MouseMessageKind;

constexpr uint32 kAll = 0xFFFF;

// One frame: where the mouse is, what its left button did since the last
// frame ("" nothing, "d" down, "u" up, "du" a quick click), what the probe
// heard during the frame.
struct Frame {
  int x, y;
  const char* button;
  const char* heard;
};

struct FrameCase {
  const char* what;
  uint32 receiverFlags;
  uint32 clickFlags;
  std::vector<Frame> frames;
};

class ClickHandlerTest : public InputNodeTest {
 protected:
  void SetUp() override {
    InputNodeTest::SetUp();
    a = MakeDrawable("A", 0, 10);
    b = MakeDrawable("B", 10, 20);
    probe = MakeProbe();
    handler = Make<ClickHandler>("handler");
  }

  // Runs one frame; answers what the probe heard.
  std::string Step(const Frame& frame) {
    MoveMouse(frame.x, frame.y);
    for (const char* c = frame.button; *c; ++c)
      SendMouse(*c == 'd' ? MouseMessageKind::LeftDown : MouseMessageKind::LeftUp);
    BeginFrame();
    trace.clear();
    if (handler) handler->Update(kFrameSeconds, UPDATE_GAME);
    EndFrame();
    return trace;
  }
  void Play(const FrameCase& c) {
    SCOPED_TRACE(c.what);
    handler->SetClickFlags(c.clickFlags);
    handler->AddClickableObject(a, probe, int(c.receiverFlags));
    handler->AddClickableObject(b, probe, int(c.receiverFlags));
    for (size_t i = 0; i < c.frames.size(); ++i) EXPECT_EQ(Step(c.frames[i]), c.frames[i].heard) << "frame " << i + 1;
  }

  RenderObject* a = nullptr;
  RenderObject* b = nullptr;
  ClickProbe* probe = nullptr;
  ClickHandler* handler = nullptr;
};

// 33 = PRESSED | ENTER, 65 = PRESSED | HOVER, 66 = DOWN | HOVER,
// 76 = RELEASED | CLICK | HOVER, 322 = DRAG | HOVER | DOWN,
// 580 = RELEASED | DROP | HOVER, 644 = RELEASED | DROP | LEAVE.
const FrameCase kCases[] = {
    {"enter, hover, press, hold, release, leave",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "", "A32 "},
      {5, 5, "", "A64 "},
      {5, 5, "d", "A65 "},
      {5, 5, "", "A66 "},
      {5, 5, "u", "A76 "},
      {50, 5, "", "A128 "},
      {50, 5, "", ""}}},
    {"held past the time limit: drag each frame, then a drop",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "d", "A33 "},
      {5, 5, "", "A66 "},   // 0.13 s left
      {5, 5, "", "A66 "},   // 0.11
      {5, 5, "", "A66 "},   // 0.09
      {5, 5, "", "A66 "},   // 0.07
      {5, 5, "", "A66 "},   // 0.05
      {5, 5, "", "A66 "},   // 0.03
      {5, 5, "", "A66 "},   // 0.01
      {5, 5, "", "A322 "},  // over: a drag
      {5, 5, "", "A322 "},
      {5, 5, "u", "A580 "},
      {5, 5, "", "A64 "}}},
    {"moved beyond the pixel limit: a drag at once",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "d", "A33 "}, {5, 9, "", "A66 "}, {5, 11, "", "A322 "}, {5, 11, "u", "A580 "}}},
    {"without enabledrag a long hold still clicks",
     kAll,
     0,
     {{5, 5, "d", "A33 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 5, "", "A66 "},
      {5, 50, "", "A66 "},
      {5, 50, "u", "A76 "}}},
    {"a quick click between two frames",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "", "A32 "}, {5, 5, "du", "A77 "}, {5, 5, "", "A64 "}}},
    {"MOUSE_CLICK only: one call per click, nothing on hover",
     MOUSE_CLICK,
     CLICK_ENABLEDRAG,
     {{5, 5, "", ""}, {5, 5, "", ""}, {5, 5, "d", ""}, {5, 5, "", ""}, {5, 5, "u", "A8 "}, {50, 5, "", ""}}},
    {"dragged onto the other drawable and dropped there",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "d", "A33 "}, {15, 5, "", "A322 "}, {15, 5, "u", "A644 "}, {15, 5, "", "B32 "}}},
    {"moving from one drawable to the next",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "", "A32 "}, {6, 5, "", "A64 "}, {15, 5, "", "A128 B32 "}, {50, 5, "", "B128 "}}},
    {"entered and left at once: a leave for the enter",
     kAll,
     CLICK_ENABLEDRAG,
     {{5, 5, "", "A32 "}, {50, 5, "", "A128 "}}},
    {"leave masked by the receiver's flags",
     MOUSE_ENTER | MOUSE_HOVER,
     CLICK_ENABLEDRAG,
     {{5, 5, "", "A32 "}, {5, 5, "", "A64 "}, {50, 5, "", ""}, {5, 5, "", "A32 "}}},
    {"a press outside, then moving on while held: no capture, no click",
     kAll,
     CLICK_ENABLEDRAG,
     {{50, 5, "d", ""}, {5, 5, "", "A32 "}, {5, 5, "u", "A64 "}}},
};

TEST_F(ClickHandlerTest, FramesGiveTheirEventBits) {
  for (const FrameCase& c : kCases) {
    handler->RemoveAllClickableObjects();
    if (mouse->IsButtonCaptured(MOUSE_LEFT)) mouse->ReleaseButton(MOUSE_LEFT);
    Step({50, 50, "", ""});
    Play(c);
    Step({50, 50, "", nullptr});
  }
}

TEST_F(ClickHandlerTest, TheLeftButtonIsCapturedFromPressToRelease) {
  handler->AddClickableObject(a, probe, int(kAll));
  Step({5, 5, "d", "A33 "});
  EXPECT_TRUE(handler->HasCapturedMouseButton(MOUSE_LEFT));
  EXPECT_STREQ(mouse->GetButtonOwner(MOUSE_LEFT), "ClickHandler");
  for (int button : {-1, 1, 2, 4, 100}) EXPECT_FALSE(handler->HasCapturedMouseButton(button)) << button;
  Step({5, 5, "u", "A76 "});
  EXPECT_FALSE(handler->HasCapturedMouseButton(MOUSE_LEFT));
}

TEST_F(ClickHandlerTest, NothingRunsOutsideGameUpdatesOrWithoutACamera) {
  handler->AddClickableObject(a, probe, int(kAll));
  MoveMouse(5, 5);
  BeginFrame();
  handler->Update(kFrameSeconds, UPDATE_EDITOR);
  EXPECT_EQ(trace, "");
  // The mouse-over is kept in every mode.
  EXPECT_EQ(handler->GetCurrentMouseOver(), a);
  CurrentCamera = nullptr;
  handler->Update(kFrameSeconds, UPDATE_GAME);
  EXPECT_EQ(trace, "");
  EndFrame();
}

TEST_F(ClickHandlerTest, TheMouseOverIsPickedOnlyInsideTheView) {
  MoveMouse(15, 5);
  BeginFrame();
  handler->Update(kFrameSeconds, UPDATE_GAME);
  EXPECT_EQ(handler->GetCurrentMouseOver(), b);
  EndFrame();
  for (int2 outside : {int2(-1, 5), int2(15, 100), int2(100, 5)}) {
    MoveMouse(outside.x, outside.y);
    BeginFrame();
    handler->Update(kFrameSeconds, UPDATE_GAME);
    EXPECT_EQ(handler->GetCurrentMouseOver(), nullptr);
    EndFrame();
  }
}

TEST_F(ClickHandlerTest, PickingTakesTheNearestVisibleHitAndKeepsTheEarlierOnATie) {
  RenderObject* nearA = MakeDrawable("nearA", 0, 10, 3.0f);
  RenderObject* tieA = MakeDrawable("tieA", 0, 10, 3.0f);
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(nearA, probe, int(kAll));
  handler->AddClickableObject(tieA, probe, int(kAll));
  MoveMouse(5, 5);
  BeginFrame();
  EXPECT_EQ(handler->PickEntry(), 1);
  render.hidden.insert(nearA);
  EXPECT_EQ(handler->PickEntry(), 2);
  MoveMouse(50, 5);
  BeginFrame();
  EXPECT_EQ(handler->PickEntry(), -1);
  // An entry without an object stands for everything behind the objects.
  handler->AddClickableObject(nullptr, probe, int(kAll));
  EXPECT_EQ(handler->PickEntry(), 3);
  EndFrame();
}

TEST_F(ClickHandlerTest, TestClickableObjectsCallsWithTheTestBitWhateverTheFlags) {
  handler->AddClickableObject(a, probe, MOUSE_CLICK);
  MoveMouse(5, 5);
  BeginFrame();
  handler->TestClickableObjects();
  EXPECT_EQ(trace, "A1024 ");
  trace.clear();
  MoveMouse(50, 5);
  BeginFrame();
  handler->TestClickableObjects();
  EXPECT_EQ(trace, "");
  EndFrame();
}

TEST_F(ClickHandlerTest, AddingAgainReplacesAndRemovingTheCurrentEntryClearsIt) {
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(b, probe, int(kAll));
  handler->AddClickableObject(a, probe, MOUSE_CLICK);  // moves to the end
  EXPECT_EQ(handler->GetNumEntries(), 2);
  Step({15, 5, "", "B32 "});
  EXPECT_EQ(handler->GetCurrentEntry(), 0);
  handler->RemoveClickableObject(b);
  EXPECT_EQ(handler->GetCurrentEntry(), -1);
  EXPECT_EQ(handler->GetLastEventBits(), 0u);
  EXPECT_EQ(handler->GetNumEntries(), 1);
  handler->RemoveAllClickableObjects();
  EXPECT_EQ(handler->GetNumEntries(), 0);
}

TEST_F(ClickHandlerTest, RemovingAnEarlierEntryKeepsTheCurrentOne) {
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(b, probe, int(kAll));
  Step({15, 5, "", "B32 "});
  handler->RemoveClickableObject(a);
  EXPECT_EQ(handler->GetCurrentEntry(), 0);
  Step({15, 5, "", "B64 "});
}

TEST_F(ClickHandlerTest, AReceiverThatRemovesItsEntryInClickEndsTheStep) {
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(b, probe, int(kAll));
  probe->action = [&](ClickProbe&, uint32 bits) {
    if (bits & MOUSE_PRESSED) handler->RemoveClickableObject(a);
  };
  Step({5, 5, "", "A32 "});
  Step({5, 5, "d", "A65 "});
  EXPECT_EQ(handler->GetCurrentEntry(), -1);
  EXPECT_EQ(handler->GetLastEventBits(), 0u);
  probe->action = nullptr;
  Step({5, 5, "u", ""});  // nothing left under the mouse
  Step({15, 5, "", "B32 "});
}

TEST_F(ClickHandlerTest, AReceiverThatDestroysItselfInClick) {
  ClickProbe* other = MakeProbe("other");
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(b, other, int(kAll));
  probe->action = [](ClickProbe& self, uint32 bits) {
    if (bits & MOUSE_CLICK) self.Destroy();
  };
  Step({5, 5, "d", "A33 "});
  Step({5, 5, "u", "A76 "});
  probe = nullptr;
  EXPECT_EQ(handler->GetNumEntries(), 1);
  EXPECT_EQ(handler->GetCurrentEntry(), -1);
  EXPECT_FALSE(handler->HasCapturedMouseButton(MOUSE_LEFT));
  Step({5, 5, "", ""});
  Step({15, 5, "", "B32 "});
}

TEST_F(ClickHandlerTest, AReceiverThatDestroysTheHandlerInClickEndsItsStep) {
  handler->AddClickableObject(a, probe, int(kAll));
  probe->action = [&](ClickProbe&, uint32 bits) {
    if (bits & MOUSE_CLICK) handler->Destroy();
  };
  Step({5, 5, "d", "A33 "});
  Step({5, 5, "u", "A76 "});
  handler = nullptr;
  EXPECT_FALSE(mouse->IsButtonCaptured(MOUSE_LEFT));
}

TEST_F(ClickHandlerTest, ADeletedObjectLeavesTheListAndTheMouseOver) {
  handler->AddClickableObject(a, probe, int(kAll));
  handler->AddClickableObject(b, probe, int(kAll));
  Step({5, 5, "", "A32 "});
  EXPECT_EQ(handler->GetCurrentMouseOver(), a);
  render.rects.erase(a);
  a->Destroy();
  a = nullptr;
  EXPECT_EQ(handler->GetNumEntries(), 1);
  EXPECT_EQ(handler->GetCurrentEntry(), -1);
  EXPECT_EQ(handler->GetCurrentMouseOver(), nullptr);
  Step({5, 5, "", ""});
  Step({15, 5, "", "B32 "});
}

TEST_F(ClickHandlerTest, EntriesWhoseNodesDiedWithoutTheDeletionEventAreSkipped) {
  // A node deleted outright (not destroyed) sends no "nodedeletion": the
  // entries' weak references empty themselves and the entries are passed over.
  ClickProbe* gone = MakeProbe("gone");
  RenderObject* lost = MakeDrawable("lost", 0, 10, 1.0f);
  handler->AddClickableObject(b, gone, int(kAll));
  handler->AddClickableObject(lost, probe, int(kAll));
  handler->AddClickableObject(a, probe, int(kAll));
  Step({5, 5, "", "lost32 "});
  delete gone;
  render.rects.erase(lost);
  delete lost;
  EXPECT_EQ(handler->GetNumEntries(), 3);
  Step({15, 5, "", ""});  // B's receiver is gone
  Step({5, 5, "", "A32 "});
}

TEST_F(ClickHandlerTest, PropertiesDefaultsAndConstants) {
  ClassType* type = ClickHandler::ClassRecord;
  EXPECT_EQ(type->GetCategory(), "Input");
  EXPECT_EQ(handler->GetClickFlags(), uint32(CLICK_ENABLEDRAG));
  EXPECT_EQ(handler->GetClickTimeLimit(), 0.15f);
  EXPECT_EQ(handler->GetClickPixelLimit(), 5.0f);
  const std::pair<const char*, int32> constants[] = {
      {"MOUSE_PRESSED", 1}, {"MOUSE_DOWN", 2},   {"MOUSE_RELEASED", 4}, {"MOUSE_CLICK", 8},  {"MOUSE_ENTER", 32},
      {"MOUSE_HOVER", 64},  {"MOUSE_LEAVE", 128}, {"MOUSE_DRAG", 256},   {"MOUSE_DROP", 512}, {"MOUSE_TEST", 1024},
      {"MOUSE_LEFT", 0},    {"MOUSE_RIGHT", 2},   {"MOUSE_MIDDLE", 1},
  };
  for (auto [name, value] : constants) {
    int32 found = -1;
    EXPECT_TRUE(LookupScriptConstant(name, found)) << name;
    EXPECT_EQ(found, value) << name;
  }
}

}  // namespace

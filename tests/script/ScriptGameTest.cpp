// Small game-like scripts run frame by frame in a small scene: a door that
// opens on a signal and closes after a while, counters with states, sleep
// and a pause signal, a worker and a waiter linked by an include, and a task
// that waits, without polling, until another script moves it on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/Signal.h"
#include "scene/Pivot.h"
#include "script/ScriptNodeFixture.h"
#include "script/ScriptSearchPath.h"

namespace {

class ScriptGameTest : public ScriptNodeTest {
 protected:
  void SetUp() override {
    ScriptNodeTest::SetUp();
    // Pivot joins the declarations, as it does in the engine's class order.
    RegisterPivotClass();
    BuildDeclarationBlocks();
    InitScriptTypeSystem(&RecordError);
    RegisterClassTypeNames();
  }

  static void Send(Script* target, int pin, float value) {
    Signal signal;
    signal.target = ObjectRef::FromId(target->GetId() | (ObjectId(pin) << 28));
    signal.value = value;
    target->ReceiveSignal(signal);
  }
  // Lines that "log" wrote with the text (after the position of the script
  // that wrote it).
  static int Count(const LogRecorder& log, const std::string& text) {
    return int(std::count_if(log.Lines().begin(), log.Lines().end(), [&](const LogRecorder::Line& line) {
      return line.channel == "script" && line.text.size() >= text.size() + 2 &&
             line.text.compare(line.text.size() - text.size() - 2, std::string::npos, ": " + text) == 0;
    }));
  }
};

TEST_F(ScriptGameTest, ADoorOpensOnASignalAndClosesAfterASecond) {
  LogRecorder log;
  Script* door = Load("door.script",
                      "Pivot panel\n"
                      "signal void Open(entity caller, entity activator, float value)\n{\n  goto Opening\n}\n"
                      "state void Opening()\n{\n  log(\"door opens\")\n  panel.SetWorldPos((0.0, 2.0, 0.0))\n"
                      "  sleep 1.0\n  panel.SetWorldPos((0.0, 0.0, 0.0))\n  log(\"door closes\")\n}\n");
  auto* panel = static_cast<Pivot*>(Pivot::ClassRecord->CreateInstance());
  panel->SetId(MakeObjectId(0, 50));
  nodes.emplace_back(panel);
  Variable(door, "panel") = Word(uint32(panel->GetId()));
  ASSERT_STREQ(door->GetInputName(0), "Open");

  Frames({door}, 2, 0.25f);
  EXPECT_EQ(Count(log, "door opens"), 0);
  Send(door, 0, 1.0f);
  EXPECT_EQ(panel->GetWorldPos().y, 0.0f) << "the state change waits for the next update";
  Frames({door}, 1, 0.25f);
  EXPECT_EQ(Count(log, "door opens"), 1);
  EXPECT_EQ(panel->GetWorldPos().y, 2.0f);
  Frames({door}, 3, 0.25f);  // 0.75 s asleep
  EXPECT_EQ(panel->GetWorldPos().y, 2.0f);
  Frames({door}, 1, 0.25f);
  EXPECT_EQ(panel->GetWorldPos().y, 0.0f);
  EXPECT_EQ(Count(log, "door closes"), 1);
  EXPECT_EQ(door->GetTask()->GetCallDepth(), 0);
  Frames({door}, 4, 0.25f);
  EXPECT_EQ(Count(log, "door opens"), 1);
}

TEST_F(ScriptGameTest, ACounterCountsEveryHalfSecondAndPausesOnASignal) {
  LogRecorder log;
  Script* counter = Load("counter.script",
                         "int count\n"
                         "state void Counting()\n{\n  while (true)\n  {\n    count++\n    sleep 0.5\n  }\n}\n"
                         "state void Paused()\n{\n  log(\"paused at \" + count)\n  sleep\n}\n"
                         "signal void Pause(entity caller, entity activator, float value)\n{\n  goto Paused\n}\n"
                         "signal void Resume(entity caller, entity activator, float value)\n{\n  goto Counting\n}\n");
  counter->GotoState("Counting");
  Frames({counter}, 5, 0.25f);
  EXPECT_EQ(Int(counter, "count"), 3);  // at 0, 0.5 and 1.0 s
  EXPECT_STREQ(counter->GetCurrentState(), "Counting");
  Send(counter, 0, 1.0f);
  Frames({counter}, 6, 0.25f);
  EXPECT_EQ(Int(counter, "count"), 3);
  EXPECT_EQ(Count(log, "paused at 3"), 1);
  EXPECT_STREQ(counter->GetCurrentState(), "Paused");
  Send(counter, 1, 1.0f);
  Frames({counter}, 1, 0.25f);
  EXPECT_EQ(Int(counter, "count"), 4);
  EXPECT_STREQ(counter->GetCurrentState(), "Counting");
}

// The toggle wakes its own node while the node sleeps in a state: the slept
// time lands where the sleep resumes, so the paused state's "sleep" gives it
// as its value and counting goes on.
TEST_F(ScriptGameTest, ACounterWithStatesSleepAndAPauseSignalThatWakesItsOwnNode) {
  LogRecorder log;
  Script* counter = Load("counter.script",
                         "int count\nbool running\n"
                         "state void counting()\n{\n  running = true\n  while (count < 10)\n  {\n"
                         "    sleep 1.0\n    count++\n    log(\"count \" + count)\n  }\n  log(\"done\")\n}\n"
                         "state void paused()\n{\n  running = false\n  log(\"paused\")\n  float waited = sleep\n"
                         "  log(\"resumed after \" + waited)\n  goto counting\n}\n"
                         "signal void toggle(entity caller, entity activator, float value)\n{\n"
                         "  self.WakeUp()\n  int now = count\n  log(\"toggle at \" + now)\n  if (running) goto paused\n}\n");
  ASSERT_STREQ(counter->GetInputName(0), "toggle");
  counter->GotoState("counting");
  // The frame (from 1) in which, or after which, each line was logged.
  std::vector<std::pair<int, std::string>> lines;
  size_t seen = 0;
  int number = 0;
  auto collect = [&] {
    for (; seen < log.Lines().size(); ++seen) {
      const LogRecorder::Line& line = log.Lines()[seen];
      size_t colon = line.text.rfind(": ");
      if (line.channel == "script" && colon != std::string::npos)
        lines.emplace_back(number, line.text.substr(colon + 2));
    }
  };
  auto framesUpTo = [&](int last) {
    while (number < last) {
      ++number;
      Frames({counter}, 1, 0.25f);
      collect();
    }
  };
  framesUpTo(7);
  Send(counter, 0, 1.0f);  // asleep for 0.5 s: woken, and the pause waits for the next update
  collect();
  framesUpTo(12);
  EXPECT_EQ(counter->GetState(), SCRIPT_SLEEPING);
  EXPECT_STREQ(counter->GetCurrentState(), "paused");
  Send(counter, 0, 1.0f);  // paused since frame 8: 1 s
  collect();
  framesUpTo(52);

  std::vector<std::pair<int, std::string>> expected = {{5, "count 1"},   {7, "toggle at 1"},
                                                         {8, "paused"},    {12, "toggle at 1"},
                                                         {13, "resumed after 1.000000"}};
  for (int k = 2; k <= 10; ++k) expected.emplace_back(17 + 4 * (k - 2), "count " + std::to_string(k));
  expected.emplace_back(49, "done");
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(Int(counter, "count"), 10);
  EXPECT_EQ(counter->GetState(), SCRIPT_RUNNING);
  EXPECT_EQ(counter->GetTask()->GetCallDepth(), 0);
  EXPECT_EQ(counter->GetTask()->data.GetSize(), 0);
}

// Two scripts in the game's folder, whose configuration names no script
// folder: the waiter includes the worker, found in the base folder, and calls
// it until the worker's state has done its work. Either may load first.
TEST_F(ScriptGameTest, AWorkerAndAWaiterLinkedByAnIncludeInAGameWithoutAScriptFolder) {
  // What the registration (in SetUp) made of the missing "script_base_folder".
  ASSERT_EQ(GetScriptSearchPathCount(), 1);
  EXPECT_EQ(GetScriptSearchPath(0), "");
  const std::string worker =
      "bool finished\nint steps\n"
      "state void working()\n{\n  while (steps < 3)\n  {\n    sleep 0.5\n    steps++\n  }\n"
      "  finished = true\n  log(\"worker finished\")\n}\n"
      "bool IsFinished()\n{\n  return finished\n}\n";
  const std::string waiter =
      "include worker\nScript job\n"
      "state void waiting()\n{\n  job = FindScript(\"worker\")\n  while (!job.IsFinished())\n  {\n"
      "    sleepframe\n  }\n  log(\"saw the worker finish after \" + job.steps + \" steps\")\n}\n";
  for (bool waiterFirst : {false, true}) {
    SCOPED_TRACE(waiterFirst ? "the waiter loads first" : "the worker loads first");
    scripts.clear();
    for (const char* cache : {"worker.bin", "worker.sym", "waiter.bin", "waiter.sym"})
      std::filesystem::remove(temp.Path(cache));
    LogRecorder log;
    Script* first = Load(waiterFirst ? "waiter.script" : "worker.script", waiterFirst ? waiter : worker);
    if (waiterFirst) {
      EXPECT_EQ(first->GetProgram()->GetStatus(), PROGRAM_COMPILED) << "the worker is not loaded yet";
    }
    Script* second = Load(waiterFirst ? "worker.script" : "waiter.script", waiterFirst ? worker : waiter);
    Script* waiting = waiterFirst ? first : second;
    Script* working = waiterFirst ? second : first;
    EXPECT_TRUE(Errors().empty()) << Errors()[0].message;
    EXPECT_EQ(working->GetProgram()->GetStatus(), PROGRAM_LINKED);
    EXPECT_EQ(waiting->GetProgram()->GetStatus(), PROGRAM_LINKED);
    EXPECT_TRUE(log.Contains("(Including 'worker.script')"));

    waiting->GotoState("waiting");
    working->GotoState("working");
    Frames({waiting, working}, 6, 0.25f);
    EXPECT_EQ(Int(working, "steps"), 2);
    EXPECT_EQ(Count(log, "saw the worker finish after 3 steps"), 0);
    Frames({waiting, working}, 1, 0.25f);  // the worker's third step
    EXPECT_EQ(Count(log, "worker finished"), 1);
    Frames({waiting, working}, 1, 0.25f);
    EXPECT_EQ(Count(log, "saw the worker finish after 3 steps"), 1);
    EXPECT_EQ(waiting->GetTask()->GetCallDepth(), 0);
    EXPECT_EQ(waiting->GetTask()->data.GetSize(), 0);
  }
}

TEST_F(ScriptGameTest, AWaitingTaskSleepsUntilAnotherScriptMovesItOn) {
  LogRecorder log;
  Script* waiter = Load("waiter.script",
                        "int wakeCount\nstate void Waiting()\n{\n  log(\"waiting\")\n  sleep\n}\n"
                        "state void Woken()\n{\n  wakeCount++\n  log(\"woken\")\n}\n");
  Script* waker = Load("waker.script",
                       "state void Run()\n{\n  sleep 0.75\n  Script other = FindScript(\"waiter\")\n"
                       "  other.GotoState(\"Woken\")\n  log(\"waker done\")\n}\n");
  waiter->GotoState("Waiting");
  waker->GotoState("Run");
  Frames({waiter, waker}, 3, 0.25f);
  EXPECT_EQ(waiter->GetState(), SCRIPT_SLEEPING);
  EXPECT_EQ(Int(waiter, "wakeCount"), 0);
  Frames({waiter, waker}, 1, 0.25f);  // the waker's 0.75 s are over
  EXPECT_EQ(Count(log, "waker done"), 1);
  EXPECT_EQ(waiter->GetState(), SCRIPT_RUNNING);
  Frames({waiter, waker}, 1, 0.25f);
  EXPECT_EQ(Int(waiter, "wakeCount"), 1);
  EXPECT_EQ(Count(log, "waiting"), 1);
  EXPECT_EQ(Count(log, "woken"), 1);
}

}  // namespace

#pragma once
// ScriptTask: the execution state of one running script: a program counter,
// a data stack of words and a call stack of frames. A Script node creates one
// on demand and runs it each frame; during a run the running script changes
// with calls into other Script nodes (a frame records the caller).
//
// Stacks are fixed at creation (the program's stack size, default 256 words
// and 256 frames), so a run allocates nothing. Every push is checked by the
// interpreter against the capacities; nothing outside the stacks is touched.
// Positions (pc, return pc, function address) are code word indexes of the
// program of the frame's script.
#include <memory>

#include "core/Types.h"
#include "script/ScriptDataStack.h"

class Script;

// Results of one instruction or one run.
enum ScriptStepResult {
  STEP_EXIT = 0,
  STEP_CONTINUE = 1,
  STEP_SLEEP_FRAME = 2,
  STEP_SLEEP = 3,
  STEP_BREAKPOINT = 4,
  STEP_ERROR = 5,
};

constexpr int kNoPc = -1;

struct ScriptCallFrame {
  Script* caller = nullptr;  // the running script when the frame was pushed
  int returnPc = kNoPc;      // none for an outermost frame
  int function = 0;          // the called function's code address
  int dataBase = 0;          // data-stack words at the call: the frame base
  bool outermost = false;    // its return ends the task's run
};

class ScriptCallStack {
 public:
  explicit ScriptCallStack(int capacityFrames)
      : capacity(capacityFrames > 0 ? capacityFrames : 0), frames(new ScriptCallFrame[size_t(capacity) + 1]) {}
  int GetCapacity() const { return capacity; }
  int GetDepth() const { return depth; }
  bool IsFull() const { return depth >= capacity; }
  ScriptCallFrame& Push() { return frames[size_t(depth++)]; }
  ScriptCallFrame& Top() { return frames[size_t(depth - 1)]; }
  ScriptCallFrame Pop() { return frames[size_t(--depth)]; }
  // Counted from the top: 0 is the innermost frame.
  const ScriptCallFrame& FromTop(int index) const { return frames[size_t(depth - 1 - index)]; }
  ScriptCallFrame& FromTop(int index) { return frames[size_t(depth - 1 - index)]; }
  void Clear() { depth = 0; }

 private:
  int capacity;
  int depth = 0;
  std::unique_ptr<ScriptCallFrame[]> frames;
};

class ScriptTask {
 public:
  // The stacks get dataWords words and callFrames frames.
  ScriptTask(Script* runningScript, int dataWords, int callFrames);
  ScriptTask(const ScriptTask&) = delete;
  ScriptTask& operator=(const ScriptTask&) = delete;

  // Empties both stacks; no pc; the task runs in its own node's script again
  // (it may have been stopped inside another script's code).
  void Reset();

  // Pushes a frame (running script, pc as return pc, target, data-stack top,
  // outermost when asked or when the task has no pc yet) and jumps to target.
  // False (nothing pushed) when the call stack is full.
  bool PushCallFrame(int target, bool outermost);
  // Removes the top frame; the running script and pc come from it. Returns
  // its outermost flag.
  bool PopCallFrame();
  int GetCallDepth() const { return calls.GetDepth(); }
  // Of frame i from the top (0 the innermost); 0 when i is not below the depth.
  int GetFrameDataBase(int index) const;
  int GetFrameFunction(int index) const;
  Script* GetFrameScript(int index) const;
  // Source line of pc in the running script's program, of the word before pc
  // when previousWord.
  int GetLine(bool previousWord) const;

  int pc = kNoPc;
  // Set when a script the task runs in died under it (deleted by its own code
  // or by a call it made): the interpreter ends the run after the instruction
  // and touches nothing of the running script again.
  bool abandoned = false;
  ScriptCallStack calls;
  ScriptDataStack data;
  Script* running = nullptr;
  // The node the task belongs to.
  Script* const owner;
};

// The task that runs at this moment (set by the Script node around a run).
ScriptTask* GetCurrentScriptTask();
void SetCurrentScriptTask(ScriptTask* task);

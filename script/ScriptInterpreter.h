#pragma once
// The interpreter: executes the instructions of ScriptOpcodes.h on a task,
// one per ExecuteInstruction, runs a task until it stops (RunTask), steps one
// source line (StepLine) and reports run-time errors with the script's call
// stack (ReportRuntimeError).
//
// Nothing outside the task's stacks and the variable blocks is read or
// written, whatever the code words say: every instruction checks its stack
// words, frame offsets, variable addresses, array indexes and entities first
// and stops the task with a run-time error otherwise, leaving the stacks as
// they were.
#include <cstdarg>
#include <string>

#include "script/ScriptTask.h"

constexpr int kDefaultInstructionLimit = 1000000;

ScriptStepResult ExecuteInstruction(ScriptTask& task);
// Runs until an instruction answers other than Continue; the limit-th
// instruction of one call reports "Infinite loop detected (million'th
// instruction reached)" and answers Error.
// Runs the program's execution form (ScriptExecForm.h): constants,
// variables, parameters, value type operations, jumps, local calls and
// returns, class and global native calls run in one loop; every other
// instruction, and any that fails a check, goes through ExecuteInstruction,
// so results, errors and counts are those of RunTaskStepwise.
ScriptStepResult RunTask(ScriptTask& task, int instructionLimit = kDefaultInstructionLimit);
// The reference: one ExecuteInstruction at a time, with the same limit.
ScriptStepResult RunTaskStepwise(ScriptTask& task, int instructionLimit = kDefaultInstructionLimit);
// Makes every RunTask run as RunTaskStepwise: the oracle that the tests run
// whole scripts through to compare with the execution form.
void SetRunTaskStepwise(bool stepwise);
// Runs until the line of the word before pc differs from the line of pc at
// the start, or an instruction answers other than Continue (a line that loops
// meets the same limit as RunTask).
ScriptStepResult StepLine(ScriptTask& task, int instructionLimit = kDefaultInstructionLimit);

// Shows the message with the script's position and call stack in a "Script
// Error!" box ("OK#Open script file"); the second button opens the program's
// file in its associated program and shows the box again with "OK". Returns
// the last button pressed.
int ReportRuntimeError(ScriptTask& task, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text of that box.
std::string FormatRuntimeError(ScriptTask& task, const char* message);

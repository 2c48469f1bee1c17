#pragma once
// The "scriptstate" text of a Script node: its variables and, when it has
// one, its task, in up to four lines, each ended by "\n":
//
//   data:<value>,<value>,...
//   task:<running node id>,<pc>,<data-stack words>,<call-stack frames>
//   stack:<word>,<word>,...
//   callstack:(<script id>,<return pc>,<function pc>,<data base>),...
//
// The data line lists the program's variables and persist variables (not the
// functions) in declaration order, each in the delimiters of its value type
// (below); an array is "[" and its elements, each in its own delimiters, then
// "]". Stack words are signed decimals. Pcs are code word indexes into the
// program they lie in (a frame inside an external call belongs to another
// script's program); a return pc of -1 marks a frame that ends the run.
//
// Script::WriteScriptState writes the text (ScriptStateText_write.cpp);
// Script::ReadScriptState restores it (ScriptStateText_read.cpp): the data
// line is applied value by value as it is read, the task part only after all
// of it was checked against the programs it names (ScriptStateText_task.cpp).
#include <string>
#include <vector>

#include "core/Types.h"

class Script;
class ScriptTask;

struct StateDelimiters {
  char opening = 0;  // 0: the value stands bare, ended by ',' or the line end
  char closing = 0;
};

// One variable of a block as the data line writes it: its value in the
// delimiters of its type, an array's elements in brackets. Words the block
// does not cover read as 0.
struct ScriptSymbol;
std::string ScriptVariableText(const ScriptSymbol& symbol, const Word* block, int blockWords);

// The delimiters of a value type (an entity of a class takes the entity's).
StateDelimiters GetStateDelimiters(int type);

// The words of a string64 value as text (at most 64 bytes), and back: the
// text cut to 63 bytes, the rest of the 64 bytes zero.
std::string String64WordsToText(const Word* words);
void TextToString64Words(const std::string& text, Word* words);

// The task part of a state text as read, before it is checked or applied.
struct StateFrame {
  int32 script = 0;  // the calling node's id
  int32 returnPc = -1;
  int32 function = 0;
  int32 dataBase = 0;
};

struct StateTask {
  int32 running = 0;  // the node whose program the pc lies in
  int32 pc = -1;
  int32 dataWords = 0;
  int32 callFrames = 0;
  std::vector<Word> stack;
  std::vector<StateFrame> frames;  // from the bottom
};

// Checks the task part against the node that restores it and the programs it
// names; true when all of it fits, else false with the first misfit in error.
// On success running receives the node the task runs in and callers the
// frames' calling nodes (from the bottom).
bool CheckStateTask(Script& node, const StateTask& text, Script*& running, std::vector<Script*>& callers,
                    std::string& error);

// Sets every word of a string local or parameter in scope at some frame's pc
// that names no script text to the empty text: a pointer written by another
// run is never followed.
void ClearForeignTexts(ScriptTask& task);

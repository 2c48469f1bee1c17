#pragma once
// ScriptDataStack: the data stack of one script task, a fixed array of words
// with a top pointer (the next free word). Script values lie on it in their
// word form: an int in the low half of its word, stored sign-extended; a float
// bit-exact in the low 32 bits; an entity as its object id; a string as a
// pointer to its text; a string64 as 64 contiguous bytes; vectors one word per
// component.
//
// The operations below are unchecked and inline: whoever pushes or pops
// checks first (GetSize, GetRoom), as the interpreter does once per
// instruction and CallTypeFunction once per type function. The capacity is
// fixed at creation, so a running task never allocates.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/Types.h"

// Copies count words between places that may overlap; nothing for a count
// below 1 (so an empty block's null start is never handed on), and no
// library call for the common one-word value.
inline void MoveWords(Word* target, const Word* source, int64_t count) {
  if (count == 1)
    *target = *source;
  else if (count > 1)
    std::memmove(target, source, size_t(count) * sizeof(Word));
}

class ScriptDataStack {
 public:
  explicit ScriptDataStack(int capacityWords)
      : capacity(capacityWords > 0 ? capacityWords : 0), words(new Word[size_t(capacity) + 1]()), top(words.get()) {}
  ScriptDataStack(const ScriptDataStack&) = delete;
  ScriptDataStack& operator=(const ScriptDataStack&) = delete;

  Word* GetBase() const { return words.get(); }
  int GetCapacity() const { return capacity; }
  // Words on the stack, and words that can still be pushed.
  int GetSize() const { return int(top - words.get()); }
  int GetRoom() const { return capacity - GetSize(); }
  void Clear() { top = words.get(); }

  void Push(Word word) { *top++ = word; }
  void PushWords(const Word* source, int count) {
    MoveWords(top, source, count);
    top += count;
  }
  Word Pop() { return *--top; }
  // The top moves down by count and the count words are copied out in order.
  void PopWords(Word* target, int count) {
    top -= count;
    MoveWords(target, top, count);
  }
  // Negative drops words; positive reserves words without writing them.
  void MoveTop(int delta) { top += delta; }


 private:
  int capacity;
  std::unique_ptr<Word[]> words;  // one spare word, so a reader of top[0] stays inside

 public:
  // Public so that the interpreter and the type functions can keep it in a
  // register while they work; always between the base and base + capacity.
  Word* top;
};

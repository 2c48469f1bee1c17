#pragma once
// The script string pool: a 64 KB ring for texts handed to scripts (string
// results of script methods and functions). A text stays valid until about
// 63 KB of later texts have been stored; nothing is freed.
//
// Two ways to store a text:
//   - StringPoolStore(text) copies it and commits it in one call;
//   - or write at most StringPoolBytesLeft() bytes, terminator included, at
//     StringPoolWritePointer(), then call StringPoolCommit().
// Main thread only.
#include <cstddef>

// Bytes from the write pointer to the end of the pool.
int StringPoolBytesLeft();
char* StringPoolWritePointer();
// Moves the write pointer past the text at it and its terminator (a text
// missing its terminator is cut at the end of the pool); once it lies beyond
// 64512 bytes it returns to the start. Returns the committed text.
const char* StringPoolCommit();
// Copies text into the pool (from the start when it does not fit before the
// end; cut to the pool's size) and commits it.
const char* StringPoolStore(const char* text);
// Stores the first text followed by the second (lengths without terminators,
// no terminator within them) as StringPoolStore stores the joined text, but
// without building it elsewhere first when it fits before the end and neither
// part lies where it is written.
const char* StringPoolStoreJoined(const char* first, size_t firstLength, const char* second, size_t secondLength);
// While a batch is open (nested batches count as one), texts cut to the
// pool's size are counted instead of logged one line each; closing the
// outermost batch logs one line with the count. A script run opens one, so
// a loop that stores a long text thousands of times logs once.
void BeginStringPoolCutBatch();
void EndStringPoolCutBatch();
// True when text points into the pool (a text already stored there).
bool StringPoolContains(const char* text);
// Back to an empty pool (for test fixtures).
void ResetStringPool();

#pragma once
// SceneFileReader takes the scene text format apart: the header, then one
// object block per node:
//
//   version = 41
//   idsystem = 0
//   obj12 {
//   	class = "Pivot"
//   	name = "door"
//   	parent = 3
//   }
//
// The reader pulls tokens from the stream with its own Tokenizer and reads
// property values straight from the stream, line by line, so a value has no
// length limit and a string value may span lines (it runs from its opening
// double quote to the first line end preceded by a double quote). The one
// escape: an inner line that ends with a double quote and one or more
// backslashes loses one backslash (the writer adds it). Two passes are
// possible: Rewind returns to the first object block.
//
// Errors ("Unexpected token '%s' in scene file %s (pos %d)", "Error loading
// scene: unexpected end of file") are kept as the last error text and passed
// to the error callback when one is set; nothing is thrown. ReadProperty
// answering false at a block's closing '}' is the normal end of a block, no
// error: a good file leaves the error text empty and never calls the callback.
//
// Damage is skipped and logged, each place once however many passes read it:
// a stray byte (0x01-0x04) anywhere between tokens, and any token that stands
// between blocks or where a property line should start.
#include <string>

#include "core/GlobalId.h"
#include "core/ReaderStream.h"
#include "core/Tokenizer.h"

class ClassType;

// What the header reader fills in.
struct SceneHeader {
  int version = 1;  // a file without a version line counts as version 1
  GlobalId globalId;
  int idSystem = 0;
  // Set when the header has the "include_branches" line; otherwise left as
  // the caller set it.
  bool includeBranches = false;
  // Where a "customdeclarations" block goes; without one the block is skipped.
  ClassType** customClassTarget = nullptr;
};

using SceneErrorCallback = void (*)(const char* text);

class SceneFileReader {
 public:
  // Starts reading the stream (not owned) at its current position. The file
  // name only appears in error texts.
  bool Open(ReaderStream* stream, const char* fileName, SceneErrorCallback callback);

  // Reads the header lines and remembers where the first object block starts.
  // The keywords are recognised only in their order; one out of order ends the
  // header. False on a token error.
  bool ReadHeader(SceneHeader& header);
  // Reads the "obj<id> {" line and the class line of a block. The id text is
  // everything after "obj" up to the next blank, so id paths keep their dots
  // and signs. className may be null; a block without class line gives "".
  bool ReadObjectHeader(std::string& idText, std::string* className);
  // Reads one "name = value" line. A string value comes without its quotes,
  // its inner line ends as LF. False at the end of the block (the next block's
  // "obj" word, or the end, is then current), at a line that is no property
  // line (left for NextObject), and for a string value that the input cuts
  // off (an error; the input is then at its end).
  bool ReadProperty(std::string& name, std::string& value);
  // Moves past the rest of the current block, whatever ReadProperty has read
  // of it, to the next one, skipping anything between blocks that is no
  // object (an error). So a second pass that reads the property lines meets
  // the same blocks as a first pass that skips them, in damaged files too.
  // False at the end of the objects, and at an input that ends inside a block
  // (an error).
  bool NextObject();
  // Back to the first object block, for a second pass.
  void Rewind();
  // Checks the current token's kind and reads the next token.
  bool Expect(int kind);

  const std::string& GetError() const { return error_; }
  const char* GetFileName() const { return fileName_.c_str(); }
  Tokenizer& GetTokenizer() { return tokenizer_; }
  ReaderStream* GetStream() const { return stream_; }

 private:
  bool AtObjectWord() const;
  void Fail(const std::string& text);
  void FailUnexpectedToken();
  // Reads the next token, logging and skipping stray bytes.
  int Advance();
  // Logs the current token as skipped damage, unless a pass has logged the
  // same place before; then reads the next token.
  void SkipDamagedToken();
  // Inside a block: skips what cannot start a property line, up to a word,
  // the block's '}' or the end.
  void SkipToPropertyLine();
  // Appends the characters up to the next LF (dropped) to text; false when
  // the input had already ended.
  bool AppendLine(std::string& text);
  bool ReadValue(const std::string& name, std::string& value);
  // Reads characters up to and including the next '}'.
  void SkipPastBrace();

  ReaderStream* stream_ = nullptr;
  std::string fileName_;
  Tokenizer tokenizer_;
  SceneErrorCallback callback_ = nullptr;
  std::string error_;
  int firstObjectPosition_ = 0;
  // Damage is logged at stream positions beyond this one only, so that a
  // second pass over the same text stays quiet.
  int loggedUpTo_ = -1;
  // Inside a block whose closing '}' has not been read yet.
  bool inBlock_ = false;
  // ReadProperty stopped at a line it could not read; the rest of the block
  // is skipped up to its '}'.
  bool lineBroken_ = false;
};

// Reads the lines of a "customdeclarations" block up to (not including) its
// closing '}', which is left as the current token: one property per line,
// "type name" or "type name <"hint">". The class is made (a "custom" class
// without factory) when *customClass is null. A line naming an existing
// property with the same type keeps it; another type replaces it; properties
// no line names any more are deleted. Value offsets are then renumbered in
// declaration order. Unknown type names are skipped silently. Uses the given
// tokenizer, or one of its own on the stream when tokenizer is null.
void ReadCustomDeclarations(Tokenizer* tokenizer, ReaderStream& stream, ClassType** customClass);

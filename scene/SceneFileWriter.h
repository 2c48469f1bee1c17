#pragma once
// SceneFileWriter produces the scene text format (see SceneFileReader.h for
// its shape): the header, then one object block per node, each holding the
// node's class and the text of every property whose value differs from its
// default. The tree itself travels in the Node properties "parent" and "prev".
// All line ends are a single LF.
//
// Ids and references are written as id paths relative to the id system the
// caller names (SCENE_PLAIN_IDS: as signed decimal words instead). String
// values are enclosed in double quotes and written as they are, line ends
// included, with one exception: an inner line that ends with a double quote
// (followed by any number of backslashes) gets one more backslash, so that it
// is not taken for the string's end. Other values are written bare, unless
// they start with a double quote or hold a line end: those are quoted the
// same way, so that they read back whole.
//
// The writer does not own its stream and does not check it: the caller learns
// of failed writes from the stream (WriterStream::HasFailed, Close).
#include <string>
#include <string_view>

#include "core/GlobalId.h"
#include "core/Types.h"
#include "core/WriterStream.h"

class ClassType;
class Node;

class SceneFileWriter {
 public:
  // Attaches the stream; always true. The file name is kept for messages.
  bool Open(WriterStream* stream, const char* fileName, uint32 flags);
  // Ends an object block.
  void EndObject();

  WriterStream* GetStream() const { return stream_; }
  uint32 GetFlags() const { return flags_; }

 private:
  WriterStream* stream_ = nullptr;
  std::string fileName_;
  uint32 flags_ = 0;
};

// "version = %d", "globalid = %s" (only for a non-zero GlobalId), "idsystem =
// %d", "include_branches" when asked, and the custom declarations when a
// custom class with at least one property is given.
void WriteSceneHeader(SceneFileWriter& writer, int version, const GlobalId& globalId, int idSystem,
                      bool includeBranches, ClassType* customClass);
// One line per own property of the class, in the class's order: the value
// type's name, the property name, and its hint as <"hint"> when it has one;
// closed by "}".
void WriteCustomDeclarations(WriterStream& stream, ClassType* customClass);
// "obj<id> {" and the class line. The prefix is not printed.
void WriteObjectHeader(SceneFileWriter& writer, const char* prefix, const char* idText, const char* className);
// "\t<name> = <value>", the value between the quote character on both sides
// when quote is not 0.
void WriteProperty(SceneFileWriter& writer, std::string_view name, std::string_view value, char quote);
// The property lines of one node for the properties of a class (ancestors'
// first), leaving out values at their default.
void WriteNodeProperties(SceneFileWriter& writer, Node* node, ClassType* type, int idSystem, uint32 flags);
// One whole object block.
void WriteNode(SceneFileWriter& writer, Node* node, int idSystem, uint32 flags);
// Object blocks for the node's subtree in pre-order: the node itself only
// with SCENE_WRITE_ROOT; the children of a written Branch only with
// SCENE_INCLUDE_BRANCHES.
void WriteSubTree(SceneFileWriter& writer, Node* node, int idSystem, uint32 flags);


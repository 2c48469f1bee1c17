#include "scene/SceneFileWriter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/ClassType.h"
#include "core/IdPath.h"
#include "core/Property.h"
#include "core/ValueType.h"
#include "scene/Node.h"
#include "scene/SceneFileFlags.h"

bool SceneFileWriter::Open(WriterStream* stream, const char* fileName, uint32 flags) {
  stream_ = stream;
  fileName_ = fileName ? fileName : "";
  flags_ = flags;
  return true;
}

void SceneFileWriter::EndObject() { stream_->Write("}\n", 2); }

void WriteSceneHeader(SceneFileWriter& writer, int version, const GlobalId& globalId, int idSystem,
                      bool includeBranches, ClassType* customClass) {
  WriterStream& out = *writer.GetStream();
  out.Printf("version = %d\n", version);
  if (!globalId.IsZero()) {
    char hex[GlobalId::kHexDigits + 1];
    globalId.ToHex(hex);
    out.Printf("globalid = %s\n", hex);
  }
  out.Printf("idsystem = %d\n", idSystem);
  if (includeBranches) out.WriteString("include_branches\n");
  if (customClass && !customClass->GetOwnProperties().empty()) WriteCustomDeclarations(out, customClass);
}

void WriteCustomDeclarations(WriterStream& stream, ClassType* customClass) {
  stream.WriteString("customdeclarations {\n");
  for (Property* property : customClass->GetOwnProperties()) {
    const char* typeName = ValueTypeName(property->GetValueType());
    if (*property->GetHint())
      stream.Printf("%s %s <\"%s\">\n", typeName, property->GetName(), property->GetHint());
    else
      stream.Printf("%s %s\n", typeName, property->GetName());
  }
  stream.WriteString("}\n");
}

void WriteObjectHeader(SceneFileWriter& writer, const char* /*prefix*/, const char* idText, const char* className) {
  // Every block starts with it: put together here and written at once.
  WriterStream& out = *writer.GetStream();
  const std::string_view id(idText), name(className);
  constexpr std::string_view kOpen = "obj", kClass = " {\n\tclass = \"", kClose = "\"\n";
  char line[256];
  if (kOpen.size() + id.size() + kClass.size() + name.size() + kClose.size() <= sizeof line) {
    char* end = std::copy(kOpen.begin(), kOpen.end(), line);
    end = std::copy(id.begin(), id.end(), end);
    end = std::copy(kClass.begin(), kClass.end(), end);
    end = std::copy(name.begin(), name.end(), end);
    end = std::copy(kClose.begin(), kClose.end(), end);
    out.Write(line, int(end - line));
    return;
  }
  out.Write(kOpen.data(), int(kOpen.size()));
  out.Write(id.data(), int(id.size()));
  out.Write(kClass.data(), int(kClass.size()));
  out.Write(name.data(), int(name.size()));
  out.Write(kClose.data(), int(kClose.size()));
}

namespace {

// Whether an inner line of a quoted value (one that a line end follows) ends
// with a double quote and any number of backslashes: read as it is, a line
// ending with a double quote would end the value. Such a line gets one more
// backslash, which the reader drops again.
bool NeedsLineEscape(std::string_view line) {
  size_t end = line.find_last_not_of('\\');
  return end != std::string_view::npos && line[end] == '"';
}

void WriteQuotedLines(WriterStream& out, std::string_view value) {
  for (size_t start = 0;;) {
    size_t end = value.find('\n', start);
    std::string_view line = value.substr(start, end == std::string_view::npos ? end : end - start);
    out.Write(line.data(), int(line.size()));
    if (end == std::string_view::npos) return;
    if (NeedsLineEscape(line)) out.PutChar('\\');
    out.PutChar('\n');
    start = end + 1;
  }
}

}  // namespace

void WriteProperty(SceneFileWriter& writer, std::string_view name, std::string_view value, char quote) {
  WriterStream& out = *writer.GetStream();
  // A line of one short value (most lines) is put together here and written
  // at once: a save writes hundreds of thousands of them.
  char line[256];
  const size_t quotes = quote ? 2 : 0;
  if (name.size() + value.size() + quotes + 5 <= sizeof line && (!quote || value.find('\n') == value.npos)) {
    char* end = line;
    *end++ = '\t';
    end = std::copy(name.begin(), name.end(), end);
    end = std::copy_n(" = ", 3, end);
    if (quote) *end++ = quote;
    end = std::copy(value.begin(), value.end(), end);
    if (quote) *end++ = quote;
    *end++ = '\n';
    out.Write(line, int(end - line));
    return;
  }
  // Values may be long (texts, scripts); they are written as they are rather
  // than through a formatted write.
  out.PutChar('\t');
  out.Write(name.data(), int(name.size()));
  out.Write(" = ", 3);
  if (quote) {
    out.PutChar(quote);
    WriteQuotedLines(out, value);
    out.PutChar(quote);
  } else {
    out.Write(value.data(), int(value.size()));
  }
  out.PutChar('\n');
}

namespace {

std::string DecimalIdText(ObjectId id) { return std::to_string(int32(id)); }

std::string PathText(const IdPath& path) {
  char text[IdPath::kTextCapacity];
  path.ToText(text, sizeof text);
  return text;
}

// The object line's id: the node's own id without its suffix.
std::string ObjectIdText(ObjectId id, int idSystem, uint32 flags) {
  if (flags & SCENE_PLAIN_IDS) return DecimalIdText(id);
  IdPath path;
  path.FromId(id & ~kIdSuffixMask, idSystem);
  return PathText(path);
}

// A reference value: a reference that leaves the writer's id system for the
// root is dropped ("0") unless SCENE_ABSOLUTE_PATHS keeps its path.
std::string ReferenceText(ObjectId id, int idSystem, uint32 flags) {
  if (flags & SCENE_PLAIN_IDS) return DecimalIdText(id);
  IdPath path;
  path.FromId(id, idSystem);
  if (path.numbers[0] == 0 && !(flags & SCENE_ABSOLUTE_PATHS)) return "0";
  return PathText(path);
}

// With SCENE_NEAREST_CLASS a node is written under the nearest class a load can
// create again: public to scripts, and with a factory or sharing its
// instances with an ancestor.
ClassType* SavedClass(Node* node, uint32 flags) {
  ClassType* type = node->GetClass();
  if (!(flags & SCENE_NEAREST_CLASS)) return type;
  for (ClassType* c = type; c; c = c->GetParent())
    if (c->HasFlag(CLASS_SCRIPT_VISIBLE) && (c->GetFactory() || c->HasFlag(CLASS_SHARED_INSTANCES))) return c;
  return type;
}

}  // namespace

namespace {

// Calls visit for every property of type, the root class's first, then each
// level down (the order of ClassType::GetProperty, without its walk up the
// chain for every index).
template <typename Visit>
void ForEachProperty(ClassType* type, Visit&& visit) {
  if (ClassType* parent = type->GetParent()) ForEachProperty(parent, visit);
  for (Property* property : type->GetOwnProperties()) visit(property);
}

}  // namespace

void WriteNodeProperties(SceneFileWriter& writer, Node* node, ClassType* type, int idSystem, uint32 flags) {
  std::string text;
  ForEachProperty(type, [&](Property* property) {
    if ((property->GetStateFlags() & PROPERTY_SCRIPT_STATE) && !(flags & SCENE_FLAGGED_PROPERTIES)) return;
    if (property->IsAtDefault(node)) return;
    if (property->IsEntityReference()) {
      Word raw[MaxRawValueWords] = {};
      property->ReadValue(node, raw);
      text = ReferenceText(raw[0], idSystem, flags);
    } else {
      text.clear();
      property->GetAsText(node, text);
    }
    // A value of another kind that the reader would take for a string (a
    // short string starting with a double quote or holding a line end) is
    // quoted as well, so that it reads back whole.
    bool quoted = property->IsString() || (!text.empty() && text[0] == '"') || text.find('\n') != std::string::npos;
    WriteProperty(writer, property->GetNameView(), text, quoted ? '"' : 0);
  });
}

void WriteNode(SceneFileWriter& writer, Node* node, int idSystem, uint32 flags) {
  ClassType* type = SavedClass(node, flags);
  std::string idText = ObjectIdText(node->GetId(), idSystem, flags);
  WriteObjectHeader(writer, "", idText.c_str(), type->GetName());
  WriteNodeProperties(writer, node, type, idSystem, flags);
  // A branch's per-instance values follow in the same block.
  ClassType* custom = node->GetCustomClass();
  if (custom && custom->GetOwnerClass() && type->IsA(custom->GetOwnerClass()))
    WriteNodeProperties(writer, node, custom, idSystem, flags);
  writer.EndObject();
}

namespace {

// The node and the first values a class below Node adds (a prefetch past an
// object's end is harmless).
void PrefetchNode(const Node* node) {
  const char* bytes = reinterpret_cast<const char*>(node);
  for (size_t at = 0; at < sizeof(Node) + 128; at += 64) __builtin_prefetch(bytes + at);
}

}  // namespace

void WriteSubTree(SceneFileWriter& writer, Node* node, int idSystem, uint32 flags) {
  // A written Branch keeps its contents in its own file unless asked otherwise.
  auto descends = [flags](Node* n) {
    return (flags & SCENE_INCLUDE_BRANCHES) || !n->GetClass()->HasFlag(CLASS_NO_SAVE_CHILDREN);
  };
  if (flags & SCENE_WRITE_ROOT) {
    WriteNode(writer, node, idSystem, flags);
    if (!descends(node)) return;
  }
  flags |= SCENE_WRITE_ROOT;
  // Pre-order without recursion: deep trees must not exhaust the stack. Nodes
  // lie scattered in memory, so the next one is found and fetched while this
  // one is written rather than waited for after it.
  for (Node* current = node->GetFirstChild(); current;) {
    Node* next = current->GetNextInSubtree(node, descends(current));
    if (next) PrefetchNode(next);
    WriteNode(writer, current, idSystem, flags);
    current = next;
  }
}

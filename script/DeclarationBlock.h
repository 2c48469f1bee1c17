#pragma once
// DeclarationBlock: what scripts can see of one side of the engine, as
// property entries and method entries whose positions are the ids that
// compiled code uses (CMD_GET_PROPERTY, CMD_CLASS_CALL, CMD_GLOBAL_CALL).
//
// The global blocks: "globals" (one method per global script function, in id
// order), "externs" (declarations of included scripts), "currentscript" (the
// script being compiled), and one block per script-visible class, indexed by
// class index, with every property and script method of the class, inherited
// ones first. All of them belong to the script system and go with its reset.
// Look-ups by name ignore case, except FindClassDeclaration.
#include <string>
#include <vector>

#include "core/Types.h"
#include "script/Signature.h"

struct DeclaredProperty {
  std::string name;
  std::string format;  // from '<' ... '>' in a script's declaration
  int type = 0;
};

struct DeclaredMethod {
  int codeAddress = -1;  // script functions only
  Signature signature;
  bool isState = false;
  uint32 flags = 0;
};

class DeclarationBlock {
 public:
  explicit DeclarationBlock(const char* blockName) : name(blockName ? blockName : "") {}

  const std::string& GetName() const { return name; }

  // Store an entry at index, growing the list with empty entries (a negative
  // index is refused: null).
  DeclaredProperty* AddProperty(const char* propertyName, int index, int type);
  DeclaredMethod* AddMethod(const char* methodName, int index, int resultType);
  // Append an entry; return its index.
  int AppendProperty(const char* propertyName, int type);
  int AppendMethod(const char* methodName, int resultType);

  int GetPropertyCount() const { return int(properties.size()); }
  int GetMethodCount() const { return int(methods.size()); }
  DeclaredProperty& GetProperty(int index) { return properties[size_t(index)]; }
  const DeclaredProperty& GetProperty(int index) const { return properties[size_t(index)]; }
  DeclaredMethod& GetMethod(int index) { return methods[size_t(index)]; }
  const DeclaredMethod& GetMethod(int index) const { return methods[size_t(index)]; }

  // Without regard to case; -1 when none.
  int FindProperty(const char* propertyName) const;
  int FindMethod(const char* methodName) const;

  void Clear();
  // StringChecksum(name) + sum of rotl(StringChecksum(property name) x
  // (type + 1), i) + sum of rotl(signature checksum of method j, j).
  uint32 Checksum() const;

 private:
  std::string name;
  std::vector<DeclaredProperty> properties;
  std::vector<DeclaredMethod> methods;
};

DeclarationBlock& GetGlobalsBlock();
DeclarationBlock& GetExternsBlock();
DeclarationBlock& GetCurrentScriptBlock();

// The block of a class, made (or replaced) at its class index.
DeclarationBlock* CreateClassDeclaration(const char* name, int classIndex);
// Slots for class indexes (the highest + 1), empty ones included.
int GetNumClassDeclarations();
// Null when out of range or when the class has no block.
DeclarationBlock* GetClassDeclaration(int classIndex);
// Exact; the class index, or -1.
int FindClassDeclaration(const char* name);
// Enters every class block's name into the keyword table (0x10000 + class index).
void RegisterClassTypeNames();

// Builds the blocks from the registered classes and global functions: one per
// class with the script-visible flag (its properties with their value types,
// its methods with result and argument types, inherited entries first) and
// the "globals" block. Remembers the class indexes of "Script" and "Node".
void BuildDeclarationBlocks();
// The class index of "Script" and of "Node" seen by BuildDeclarationBlocks; -1 when none.
int GetScriptClassIndex();
int GetNodeClassIndex();

// Empties every block (globals, externs, currentscript, classes).
void ClearDeclarationBlocks();

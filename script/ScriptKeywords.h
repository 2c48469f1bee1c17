#pragma once
// The script language's keyword table: operators of two characters, the
// statement words, and the names of value types and script-visible classes,
// each with its token id. The compiler and the signature parser read scripts
// through the Tokenizer with this table; its whitespace is blank and tab, so
// that a line end is a token of its own.
//
// The fixed part is built on first use (InitKeywords); type names are added by
// RegisterValueTypeNames and RegisterClassTypeNames. The table lives until the
// script system's reset.
#include "core/KeywordTable.h"

enum ScriptKeyword {
  // Operators of two characters (ids 256 to 272).
  KW_AND = 256,            // &&
  KW_OR = 257,             // ||
  KW_XOR = 258,            // ^^
  KW_INCREMENT = 259,      // ++
  KW_DECREMENT = 260,      // --
  KW_SHIFT_LEFT = 261,     // <<
  KW_SHIFT_RIGHT = 262,    // >>
  KW_GREATER_EQUAL = 263,  // >=
  KW_LESS_EQUAL = 264,     // <=
  KW_EQUAL = 265,          // ==
  KW_NOT_EQUAL = 266,      // !=
  KW_ADD_ASSIGN = 267,     // +=
  KW_SUB_ASSIGN = 268,     // -=
  KW_AND_ASSIGN = 269,     // &=
  KW_OR_ASSIGN = 270,      // |=
  KW_MUL_ASSIGN = 271,     // *=
  KW_DIV_ASSIGN = 272,     // /=
  KW_LAST_OPERATOR = KW_DIV_ASSIGN,
  // Statements and names.
  KW_IF = 273,
  KW_ELSE = 274,
  KW_ELSEIF = 275,
  KW_WHILE = 276,
  KW_FOR = 277,
  KW_BREAK = 278,
  KW_CONTINUE = 279,
  KW_RETURN = 280,
  KW_SLEEPFRAME = 281,
  KW_SLEEP = 282,
  KW_GOTO = 283,
  KW_BREAKPOINT = 284,
  KW_LINE_COMMENT = 285,   // //
  KW_COMMENT_BEGIN = 286,  // /*
  KW_COMMENT_END = 287,    // */
  KW_FALSE = 288,
  KW_TRUE = 289,
  KW_NONE = 290,
  KW_SELF = 291,
  KW_ROOT = 292,
  KW_PARENT = 293,
  KW_INCLUDE = 294,
  KW_PERSIST = 295,
  KW_STATE = 296,
  KW_CONST = 297,
  KW_SIGNAL = 298,
  KW_STACKSIZE = 299,
  // Type names: a class name is KW_CLASS_TYPE + class index, a value type
  // name KW_VALUE_TYPE + type id.
  KW_CLASS_TYPE = 0x10000,
  KW_VALUE_TYPE = 0x20000,
};

inline bool IsOperatorKeyword(int id) { return id >= KW_AND && id <= KW_LAST_OPERATOR; }

// Builds the fixed part of the table when there is none yet.
void InitKeywords();
// The table, built first when needed.
const KeywordTable& GetScriptKeywords();
// Adds a type name with its id unless the text is already in the table (the
// first entry of a text is the one that answers).
void AddTypeNameKeyword(const char* name, int id);
// Frees the table; the next use builds it again.
void ClearScriptKeywords();

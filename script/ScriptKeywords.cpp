#include "script/ScriptKeywords.h"

#include <memory>

namespace {

std::unique_ptr<KeywordTable> g_keywords;

struct KeywordEntry {
  int id;
  const char* text;
};

// In id order; the compiler and the signature parser see these ids.
const KeywordEntry kFixedKeywords[] = {
    {KW_AND, "&&"},          {KW_OR, "||"},         {KW_XOR, "^^"},           {KW_INCREMENT, "++"},
    {KW_DECREMENT, "--"},    {KW_SHIFT_LEFT, "<<"}, {KW_SHIFT_RIGHT, ">>"},   {KW_GREATER_EQUAL, ">="},
    {KW_LESS_EQUAL, "<="},   {KW_EQUAL, "=="},      {KW_NOT_EQUAL, "!="},     {KW_ADD_ASSIGN, "+="},
    {KW_SUB_ASSIGN, "-="},   {KW_AND_ASSIGN, "&="}, {KW_OR_ASSIGN, "|="},     {KW_MUL_ASSIGN, "*="},
    {KW_DIV_ASSIGN, "/="},   {KW_IF, "if"},         {KW_ELSE, "else"},        {KW_ELSEIF, "elseif"},
    {KW_WHILE, "while"},     {KW_FOR, "for"},       {KW_BREAK, "break"},      {KW_CONTINUE, "continue"},
    {KW_RETURN, "return"},   {KW_SLEEPFRAME, "sleepframe"}, {KW_SLEEP, "sleep"}, {KW_GOTO, "goto"},
    {KW_BREAKPOINT, "breakpoint"}, {KW_LINE_COMMENT, "//"}, {KW_COMMENT_BEGIN, "/*"}, {KW_COMMENT_END, "*/"},
    {KW_FALSE, "false"},     {KW_TRUE, "true"},     {KW_NONE, "none"},        {KW_SELF, "self"},
    {KW_ROOT, "root"},       {KW_PARENT, "parent"}, {KW_INCLUDE, "include"},  {KW_PERSIST, "persist"},
    {KW_STATE, "state"},     {KW_CONST, "const"},   {KW_SIGNAL, "signal"},    {KW_STACKSIZE, "stacksize"},
};

}  // namespace

void InitKeywords() {
  if (g_keywords) return;
  g_keywords = std::make_unique<KeywordTable>();
  g_keywords->SetWhitespace(" \t");
  for (const KeywordEntry& entry : kFixedKeywords) g_keywords->Add(entry.id, entry.text);
}

const KeywordTable& GetScriptKeywords() {
  InitKeywords();
  return *g_keywords;
}

void AddTypeNameKeyword(const char* name, int id) {
  InitKeywords();
  if (!name || !*name || g_keywords->Find(name) >= 0) return;
  g_keywords->Add(id, name);
}

void ClearScriptKeywords() { g_keywords.reset(); }

#pragma once
// The symbol tables parsed from included scripts, by script name (letters
// folded), so that every script including the same file shares one table.
// Entries are made by the compiler's "include"; an entry goes, with its table,
// when its script is parsed again or its program is destroyed, and all go with
// the script system's reset. Programs borrow the tables (SymbolTable's included
// tables), so a program must drop its borrowed pointers before an entry goes.
class SymbolTable;

// Null when the name has no entry.
SymbolTable* FindIncludedTable(const char* scriptName);
// The entry's flag (false when there is no entry).
bool GetIncludedTableFlag(const char* scriptName);
void SetIncludedTableFlag(const char* scriptName, bool flag);
// Makes an empty table for the name, replacing (and deleting) an existing one.
SymbolTable* CreateIncludedTable(const char* scriptName);
void RemoveIncludedTable(const char* scriptName);
int GetIncludedTableCount();
void ClearIncludedTables();

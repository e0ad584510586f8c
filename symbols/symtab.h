// The symbol table: finding and interning names in directories, the
// search list, system-symbol makers and the lexical-binding helpers.
#pragma once
#include "memory/layout.h"

// Compares a name with a symbol's print name, byte for byte: <0, 0, >0.
int namecmp(const char* name, Ref sym);
Ref LOOKSYM(const char* name);             // plain name through current dir and search list
Ref GLOBSYM(const char* name);             // interned and global
Ref KEYSYM(const char* name);              // global constant whose value is itself
Ref TYPESYM(const char* name, int32_t size);
Ref NEWSYM(const char* name);              // fresh uninterned dynamic atom

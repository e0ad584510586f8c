// The text of the initialisation file vkinit.l, made from the builtin
// catalogue: it binds every entry to its name, makes the names global, runs
// the four table initializers in a directory of their own (which becomes
// the keyword directory) and sets the search list so that all of them are
// found from any directory.
#pragma once

// Directory in which the initializers make the system symbols.
constexpr const char* SYSTEM_DIR = "SYSTEM";

// Hands each line of the file, without its line end, to emit.
void vkinit_lines(void (*emit)(const char* line, void* ctx), void* ctx);
// 1 when name reads back as a plain symbol of that name.
int plain_name(const char* name);

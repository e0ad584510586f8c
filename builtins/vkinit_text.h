// The text of the initialisation file vkinit.l, made from the builtin
// catalogue: it binds every entry to its name at the root, makes the names
// global, runs the four table initializers (the keywords' alone in a
// directory of their own, which becomes the keyword directory) and sets the
// search list so that the root's globals are found from any directory.
#pragma once

// Directory in which the keyword initializer makes the keywords.
constexpr const char* KEYWORD_DIR = "KEYWORD";

// Hands each line of the file, without its line end, to emit.
void vkinit_lines(void (*emit)(const char* line, void* ctx), void* ctx);
// 1 when name reads back as a plain symbol of that name.
int plain_name(const char* name);

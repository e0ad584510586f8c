// Bottom layer of input: the keyboard line editor, file lines, refilling a
// stream's line buffer, and the two diagnostic helpers every Part uses.
#pragma once
#include "memory/layout.h"

void conout(uint8_t c);  // DOS 02h; a line feed is followed by a carriage return
uint8_t conkey();        // DOS 07h
char* conread(char* buf, int size);
char* fileline(char* buf, int size, uint16_t handle);
int fetchline(Ref stream);
void printstr(const char* text);                // through PRNTCHR
[[noreturn]] void fatal(int code, const char* text);

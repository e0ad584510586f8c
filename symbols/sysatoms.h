// System variables and the four tables of system symbols: initial values,
// collector roots and translation after a restore.
#pragma once
#include "memory/layout.h"

void INITGLOB();
void MARKROOTS();
void XTLTROOTS();

// A Lisp machine for unit tests: a fresh simulated PC, the interpreter's
// start-up, and the initialisation file generated from the builtin
// catalogue and loaded as veskan loads it, so that every builtin, keyword,
// lambda-list keyword and type name exists. Then text can be run through
// the real top-level loop or loaded, and the screen comes back as a string
// (carriage returns removed).
//
//   TEST(Eval, Car) {
//     lisp_boot();
//     EXPECT_EQ(lisp_eval("(CAR '(A B))\n"), "A\n");
//     EXPECT_NE(lisp_run("(CAR 5)\n").find("<1 >: "), std::string::npos);
//   }
//
// All interpreter code runs on the interpreter's native stack, as in veskan.
#pragma once
#include <string>
#include "support/machine.h"

// Boots the machine, runs start-up (banner and all) and loads the generated
// vkinit.l. The screen of the boot is returned; a failed boot fails the test.
std::string lisp_boot(MachineProfile p = {});
// Feeds keys to the console and runs the top-level loop (prompts, echo,
// PRINTed values, messages, break loops) until the keys are used up; then
// every frame pushed since is popped (bindings undone) and the screen is
// returned. A line feed in keys is the Enter key.
std::string lisp_run(const char* keys);
// Writes text to a temporary file and LOADVs it: each datum starts on a line
// of its own; every value is printed (without quotes) on a line of its own.
// An error enters the break loop, which reads keys (none by default) and
// ends when they are used up. Returns the screen.
std::string lisp_eval(const char* text, const char* keys = "");
// Runs fn on the interpreter's native stack (for tests calling C++ entries);
// when the fed keys run out inside fn, fn is abandoned as lisp_run says.
void lisp_call(void (*fn)(void*), void* arg);
// The console output captured so far, carriage returns removed (as every
// function above returns it).
std::string lisp_screen();
// The initialisation file as mkvkinit writes it.
std::string vkinit_text();

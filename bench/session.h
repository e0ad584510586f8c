// A booted interpreter for the benchmarks: a fresh temporary directory,
// the generated initialisation file and the benchmark's definitions
// loaded, console output captured.
#pragma once
#include <string>

void write_file(const char* name, const std::string& text);
// false, after a message, when the machine cannot be booted or loading
// the definitions reports an error.
bool bench_boot(const char* definitions);

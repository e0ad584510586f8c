// Fuzz target of the reader: any bytes, as the text of a source file, are
// read datum after datum the way LOAD reads them, without evaluating the
// data. The reader must end every input with a datum or a clean reader
// error; errors of the evaluator (reached through "#.") return their
// message through the error hook.
#include <cstdint>
#include <cstdio>

#include "core/staticdata.h"
#include "fuzz_machine.h"
#include "reader/reader.h"
#include "streams/streams.h"

namespace {

// Longer inputs could legitimately end the program: 256 nested RMACRO
// lists are fatal by design, and memory holds only some 40000 nodes.
constexpr size_t MAX_INPUT = 1024;
constexpr int MAX_DATA = 64;
const char* const INPUT_FILE = "fuzz.l";

// Reads the input file as LOAD does.
void read_all() {
  int n = makestrm(INPUT_FILE);
  if (n == 0) return;
  wr16(streamref(n), fcb::LINENO, 0);
  Ref argtop = SD.ev.argtop;
  for (int i = 0; i < MAX_DATA; i++) {
    initstrm(n, INPUT_FILE);
    SD.sym.lexlevel = 0;
    Ref x = readstream(n);
    SD.sym.lexlevel = 0;
    SD.ev.argtop = argtop;
    if (tag(x) == TAG_NODE && car(x) == ressym(RS_FIN)) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_INPUT) return 0;
  fuzz::setup(false);
  fuzz::begin_input(INPUT_FILE, data, size);
  fuzz::run(read_all);
  return 0;
}

#ifndef VESKAN_LIBFUZZER
int main(int argc, char** argv) { return fuzz::replay(argc, argv, LLVMFuzzerTestOneInput); }
#endif

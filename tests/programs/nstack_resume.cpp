// Suspends a deep native recursion in one process and resumes it in
// another, without any Lisp: the mechanism SAVE and RESTORE stand on.
//
//   nstack_resume save FILE    recurses DEPTH levels on the native stack,
//                              records a context at the bottom and writes
//                              the contexts and the used native stack to FILE
//   nstack_resume resume FILE  reads them back over its own native stack
//                              (from the host stack), resumes the context;
//                              the recursion unwinds checking every frame's
//                              values, then jumps to a transfer target that
//                              was established before the recording.
//
// This works because the program is static and non-PIE (code at the same
// addresses in both processes), the native stack is mapped at a fixed
// address (frame links and return addresses stay right), and the contexts
// are recorded with GCC's builtin setjmp, which keeps the stack and frame
// pointers and the resume address unmangled.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "dos/context.h"
#include "dos/nativestack.h"

namespace {

constexpr int DEPTH = 2000;

// What an image carries besides the stack: the contexts and the extent of
// the used native stack (in the interpreter, fields of the static data).
struct Saved {
  NativeCtx target;  // established before the recursion
  NativeCtx bottom;  // recorded at the deepest level
  uintptr_t sp;      // lowest native-stack address in use at the recording
  int resumed;
};
Saved S;
const char* g_file;  // host state of this process only

long expected_sum() {
  long s = 0;
  for (int d = 0; d <= DEPTH; d++) s += 7L * d + 1;
  return s;
}

[[noreturn]] void fail(const char* what) {
  std::printf("FAIL: %s\n", what);
  std::exit(2);
}

__attribute__((noinline)) void write_out() {
  S.sp = nstack_sp() - 256;  // include this frame and a little below
  FILE* f = std::fopen(g_file, "wb");
  if (!f) fail("cannot write the file");
  std::fwrite(&S, sizeof S, 1, f);
  std::fwrite(reinterpret_cast<void*>(S.sp), 1, NSTACK_TOP - S.sp, f);
  std::fclose(f);
  std::printf("recorded at depth %d, %lu bytes of native stack\n", DEPTH,
              static_cast<unsigned long>(NSTACK_TOP - S.sp));
  std::exit(0);
}

__attribute__((noinline)) long descend(int depth, long carried) {
  volatile long local[4] = {depth * 3L, depth * 7L + 1, carried, ~long(depth)};
  long below = 0;
  if (depth == DEPTH) {
    if (CTX_RECORD(&S.bottom) == 0) write_out();
    if (!S.resumed) fail("bottom context resumed in the recording process");
  } else {
    below = descend(depth + 1, carried + depth);
  }
  if (local[0] != depth * 3L || local[1] != depth * 7L + 1 || local[2] != carried ||
      local[3] != ~long(depth))
    fail("a frame lost its values");
  return below + local[1];
}

int recording_body(void*) {
  if (CTX_RECORD(&S.target)) {
    std::printf("transfer target reached after the resume\n");
    return 0;
  }
  long sum = descend(0, 0);
  std::printf("unwound %d levels, sum %ld (%s)\n", DEPTH, sum,
              sum == expected_sum() ? "right" : "WRONG");
  if (sum != expected_sum()) fail("wrong sum");
  ctx_resume(&S.target);
}

// Runs on the host stack: the native stack is overwritten while it is not
// in use, then the recorded context is resumed on it.
void load_and_resume(void*) {
  FILE* f = std::fopen(g_file, "rb");
  if (!f) fail("cannot read the file");
  Saved s;
  if (std::fread(&s, sizeof s, 1, f) != 1 || s.sp < NSTACK_ADDR || s.sp >= NSTACK_TOP)
    fail("bad file header");
  size_t n = NSTACK_TOP - s.sp;
  if (std::fread(reinterpret_cast<void*>(s.sp), 1, n, f) != n) fail("short native stack");
  std::fclose(f);
  S = s;
  S.resumed = 1;
  ctx_resume(&S.bottom);
}

int resuming_body(void*) { nstack_run_on_host(load_and_resume, nullptr); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nstack_resume save|resume FILE\n");
    return 2;
  }
  g_file = argv[2];
  nstack_map();
  int rc;
  if (!std::strcmp(argv[1], "save")) rc = nstack_run(recording_body, nullptr);
  else rc = nstack_run(resuming_body, nullptr);
  std::printf("back on the host stack, status %d\n", rc);
  std::fflush(stdout);
  return rc;
}

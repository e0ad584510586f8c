// SAVE and RESTORE of a machine filled with data, timed against copying
// the same number of bytes with cp. The restore resumes inside the SAVE
// call that wrote the image, so one call of the timed routine sees both.
#include <unistd.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/vkinit_text.h"
#include "core/staticdata.h"
#include "dos/nativestack.h"
#include "dos/testhooks.h"
#include "image/image.h"
#include "memory/segments.h"
#include "reader/load.h"
#include "session.h"
#include "symbols/strings.h"
#include "toplevel/startup.h"

namespace {

// Lists of numbers and strings until most of the machine is in use.
const char* const FILL =
    "(PUTD 'FILL '(LAMBDA (N)\n"
    "  (LET ((L NIL))\n"
    "    (TAGBODY B (COND ((= N 0) (GO E)))\n"
    "      (SETQ L (CONS (LIST N (GENSTRING)) L)) (SETQ N (- N 1)) (GO B) E)\n"
    "    L)))\n"
    "(SETQ DATA (FILL 5000))\n";

using Clock = std::chrono::steady_clock;
Clock::time_point g_restore_start;  // this process's own, kept across the restore
double g_save_ms, g_restore_ms;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int save_and_restore(void*) {
  auto t0 = Clock::now();
  int r = SAVE("bench.img");
  if (r == 0) {
    g_save_ms = ms_since(t0);
    g_restore_start = Clock::now();
    RESTORE("bench.img", 1);
    return 1;  // not reached: the restore resumes in SAVE above
  }
  g_restore_ms = ms_since(g_restore_start);
  return r == 1 ? 0 : 1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (!bench_boot(FILL)) return 1;
  int used = 0;
  for (int i = 0; i < SD.mem.nsegs; i++) used += seg_type(i) != SEG_UNALLOC;
  std::vector<double> save, restore, copy;
  for (int round = 0; round < 7; round++) {
    if (nstack_run(save_and_restore, nullptr) != 0) {
      std::fprintf(stderr, "save or restore failed:\n%s\n", dos::test::take_output().c_str());
      return 1;
    }
    save.push_back(g_save_ms);
    restore.push_back(g_restore_ms);
    auto t0 = Clock::now();
    if (std::system("cp bench.img copy.img") != 0) return 1;
    copy.push_back(ms_since(t0));
  }
  struct stat st;
  stat("bench.img", &st);
  std::printf("machine: %d of %d segments in use; image %ld bytes\n", used, int(SD.mem.nsegs),
              long(st.st_size));
  std::printf("SAVE     %8.2f ms (median of 7)\n", median(save));
  std::printf("RESTORE  %8.2f ms\n", median(restore));
  std::printf("cp       %8.2f ms (the same bytes, a process of its own)\n", median(copy));
  return 0;
}

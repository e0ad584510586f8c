// Symbol-table benchmark: interns some ten thousand names into one
// directory and looks every one of them up many times over, reporting
// interns and lookups per second. A 640 KB machine holds a few thousand
// symbols at a time, so the names go in batches: each batch is interned,
// looked up, then removed and collected before the next.
//
//   symtab_bench [names] [rounds] [batch]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/testhooks.h"
#include "memory/collector.h"
#include "support/machine.h"
#include "symbols/dcb.h"
#include "symbols/directories.h"
#include "symbols/symtab.h"
#include "core/staticdata.h"
#include "toplevel/startup.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 100;
  const int batch = argc > 3 ? std::atoi(argv[3]) : 2500;
  if (!boot_machine()) return 1;
  dos::test::capture_console(true);
  startup();
  Ref d = MCD(GLOBSYM("BENCH"));
  dos::test::take_output();
  dos::test::capture_console(false);  // a fatal message must be seen

  // Names spread over every initial bucket, as a program's names are.
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) {
    char buf[32];
    snprintf(buf, sizeof buf, "%c%s-%d", 'A' + i % 26, i % 3 ? "SYM" : "", i);
    names.push_back(buf);
  }

  double intern_s = 0, lookup_s = 0;
  long lookups = 0, found = 0;
  std::vector<Ref> syms;
  for (int b0 = 0; b0 < count; b0 += batch) {
    const int b1 = std::min(count, b0 + batch);
    syms.clear();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = b0; i < b1; i++) {
      Ref pos = NULLREF;
      const char* n = names[size_t(i)].c_str();
      syms.push_back(FINDATOM(n, &pos, d) ? pos : INTERN(n, pos, d));
    }
    intern_s += seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
      for (int i = b0; i < b1; i++) {
        Ref pos;
        found += FINDATOM(names[size_t(i)].c_str(), &pos, d);
      }
    lookup_s += seconds_since(t0);
    lookups += long(rounds) * (b1 - b0);

    for (Ref s : syms) UNHANG(s);
    gc();
  }

  if (found != lookups) {
    std::printf("lookup failures: %ld of %ld\n", lookups - found, lookups);
    return 1;
  }
  std::printf("%d names interned in batches of %d in %.3f s (%.0f interns/s)\n", count, batch, intern_s,
              count / intern_s);
  std::printf("%ld lookups in %.3f s: %.0f lookups/s\n", lookups, lookup_s, lookups / lookup_s);
  return 0;
}

// Temporary folders of a test process and their removal at its end.
#include "support/tempdir.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<std::string>& made() {
  static std::vector<std::string> dirs;
  return dirs;
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

// Runs when the process exits, also after a failed test (the test runner
// exits normally) and after the interpreter's own exit.
void remove_all() {
  if (chdir("/") != 0) return;
  for (const std::string& d : made()) nftw(d.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string make_temp_dir(const char* prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  if (made().empty()) std::atexit(remove_all);
  made().push_back(tmpl);
  return tmpl;
}

bool enter_temp_dir(const char* prefix) {
  std::string d = make_temp_dir(prefix);
  return !d.empty() && chdir(d.c_str()) == 0;
}

// The golden lists of tests/golden: the designator registry, which may only
// grow, and the layout of images, which may not change unnoticed.
// scripts/golden.sh rewrites both after an intended change.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/catalogue.h"
#include "image/layout.h"

namespace {

using Lines = std::vector<std::string>;

// The lines of a golden list, its comments left out.
Lines golden(const char* name) {
  std::ifstream in(std::string(VESKAN_SOURCE_DIR) + "/tests/golden/" + name);
  Lines lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

Lines registry_lines() {
  Lines lines;
  const Registry& reg = designator_registry;
  for (int i = 0; i < reg.count; i++)
    lines.push_back(std::to_string(reg.entries[i].para) + " " + reg.entries[i].name + " " +
                    (reg.entries[i].kind == RS_CNSUBR ? "CNSUBR" : "CSUBR"));
  return lines;
}

// Empty when current is golden with lines appended, each with the next
// paragraph; otherwise what changed.
std::string registry_change(const Lines& golden, const Lines& current) {
  if (golden.empty()) return "the golden list is missing or empty";
  for (size_t i = 0; i < golden.size(); i++) {
    if (i >= current.size()) return "designator removed: " + golden[i];
    if (current[i] != golden[i]) return "designator changed: " + golden[i] + " -> " + current[i];
  }
  for (size_t i = 0; i < current.size(); i++)
    if (current[i].rfind(std::to_string(i + 1) + " ", 0) != 0)
      return "not numbered in order: " + current[i];
  return "";
}

TEST(Designators, RegistryOnlyGrows) {
  std::string change = registry_change(golden("designators.txt"), registry_lines());
  EXPECT_EQ(change, "") << "a builtin's designator may never change: append new builtins to "
                           "core/designators.cpp (then scripts/golden.sh)";
}

// The comparison itself, on planted changes of the golden list.
TEST(Designators, ChangesOtherThanAnAdditionAreRefused) {
  const Lines base = {"1 CAR CSUBR", "2 CDR CSUBR", "3 SETQ CNSUBR"};
  struct Case {
    const char* what;
    Lines current;
    bool accepted;
  } cases[] = {
      {"unchanged", base, true},
      {"one appended", {"1 CAR CSUBR", "2 CDR CSUBR", "3 SETQ CNSUBR", "4 CD CSUBR"}, true},
      {"two appended", {"1 CAR CSUBR", "2 CDR CSUBR", "3 SETQ CNSUBR", "4 CD CSUBR", "5 MD CSUBR"}, true},
      {"inserted", {"1 CAR CSUBR", "2 CD CSUBR", "3 CDR CSUBR", "4 SETQ CNSUBR"}, false},
      {"removed", {"1 CAR CSUBR", "2 CDR CSUBR"}, false},
      {"renamed", {"1 CAR CSUBR", "2 REST CSUBR", "3 SETQ CNSUBR"}, false},
      {"rebound", {"1 CAR CSUBR", "2 CDR CSUBR", "3 SETQ CSUBR"}, false},
      {"swapped", {"1 CDR CSUBR", "2 CAR CSUBR", "3 SETQ CNSUBR"}, false},
      {"gap", {"1 CAR CSUBR", "2 CDR CSUBR", "3 SETQ CNSUBR", "5 CD CSUBR"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(registry_change(base, c.current).empty(), c.accepted) << c.what;
}

// Every entry of the subsystems' tables has exactly one designator, and
// every designator names an entry with its name and binding.
TEST(Designators, EveryTableEntryHasOneDesignator) {
  const BuiltinTable* const* tables;
  int ntables = subsystem_tables(&tables);
  std::set<const BuiltinDef*> named;
  for (int i = 0; i < designator_registry.count; i++) {
    const Designation& d = designator_registry.entries[i];
    const BuiltinDef* def = builtin_at(i);
    ASSERT_NE(def, nullptr) << d.name << ": no table entry of that name and binding";
    EXPECT_STREQ(def->name, d.name);
    EXPECT_EQ(def->kind, d.kind) << d.name;
    EXPECT_EQ(designator_of(i), uint32_t(d.para) << 16) << d.name;
    EXPECT_TRUE(named.insert(def).second) << d.name << " named twice";
  }
  for (int t = 0; t < ntables; t++)
    for (int i = 0; i < tables[t]->count; i++)
      EXPECT_EQ(named.count(&tables[t]->defs[i]), 1u) << tables[t]->defs[i].name << " has no designator";
  EXPECT_EQ(builtin_count(), designator_registry.count) << "the interpreter appends nothing";
}

// Any change of a record, a field's place or size, or a constant, padding
// included, shows here and in the digest an image header carries.
TEST(Layout, MatchesTheGoldenList) {
  Lines current;
  layout_lines([](const char* line, void* ctx) { static_cast<Lines*>(ctx)->push_back(line); }, &current);
  const Lines expected = golden("layout.txt");
  std::ostringstream diff;
  std::set<std::string> a(expected.begin(), expected.end()), b(current.begin(), current.end());
  for (const std::string& l : expected)
    if (!b.count(l)) diff << "- " << l << "\n";
  for (const std::string& l : current)
    if (!a.count(l)) diff << "+ " << l << "\n";
  EXPECT_TRUE(current == expected) << "the layout of images changed (an image saved by another "
                                      "build is no longer continued); if intended, run "
                                      "scripts/golden.sh\n"
                                   << diff.str();
  // The digest is of these lines.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string& l : current)
    for (char c : l + "\n") h = (h ^ uint8_t(c)) * 0x100000001b3ull;
  EXPECT_EQ(layout_digest(), h);
}

}  // namespace

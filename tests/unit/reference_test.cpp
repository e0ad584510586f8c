// docs/reference.md against the designator table: every builtin of the
// table has exactly one entry, with the binding the table gives it, and the
// reference names no builtin the table does not have. The reserved
// operators have entries of their own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/catalogue.h"
#include "reader/scanner.h"
#include "builtins/catalogue.h"

namespace {

struct Entry {
  std::string binding;  // CSUBR, CNSUBR or "reserved operator"
  int line;
};

// The entries: "### NAME", then a line whose text after the last " — " is
// the binding.
std::map<std::string, Entry> read_reference(std::string* problems) {
  std::ifstream in(VESKAN_SOURCE_DIR "/docs/reference.md");
  std::map<std::string, Entry> entries;
  if (!in) {
    *problems += "docs/reference.md cannot be read\n";
    return entries;
  }
  std::string line, name;
  int n = 0, name_line = 0;
  while (std::getline(in, line)) {
    n++;
    if (line.rfind("### ", 0) == 0) {
      name = line.substr(4);
      name_line = n;
      if (entries.count(name)) *problems += "line " + std::to_string(n) + ": " + name + " again\n";
      continue;
    }
    if (name.empty() || line.empty()) continue;
    size_t dash = line.rfind(" \u2014 ");
    std::string binding = dash == std::string::npos ? "" : line.substr(dash + 5);
    if (binding != "CSUBR" && binding != "CNSUBR" && binding != "reserved operator")
      *problems += "line " + std::to_string(n) + ": " + name + " has no binding line\n";
    entries[name] = Entry{binding, name_line};
    name.clear();
  }
  return entries;
}

const char* binding_of(const BuiltinDef* d) { return d->kind == RS_CSUBR ? "CSUBR" : "CNSUBR"; }

}  // namespace

TEST(Reference, EveryBuiltinOfTheTableAndNoOther) {
  std::string problems;
  std::map<std::string, Entry> entries = read_reference(&problems);
  std::set<std::string> in_table;
  for (int i = 0; i < builtin_count(); i++) {
    const BuiltinDef* d = builtin_at(i);
    in_table.insert(d->name);
    auto e = entries.find(d->name);
    if (e == entries.end())
      problems += std::string(d->name) + " (" + binding_of(d) + ") is missing\n";
    else if (e->second.binding != binding_of(d))
      problems += "line " + std::to_string(e->second.line) + ": " + d->name + " is a " +
                  binding_of(d) + ", not a " + e->second.binding + "\n";
  }
  std::set<std::string> operators;
  for (int tag = RS_CDQ; tag <= RS_PLUS; tag++) operators.insert(rsvname(tag));
  for (const auto& [name, e] : entries) {
    if (e.binding == "reserved operator") {
      if (!operators.count(name))
        problems += "line " + std::to_string(e.line) + ": " + name + " is no reserved operator\n";
      operators.erase(name);
    } else if (!in_table.count(name)) {
      problems += "line " + std::to_string(e.line) + ": " + name + " is not in the table\n";
    }
  }
  for (const std::string& op : operators) problems += "reserved operator " + op + " is missing\n";
  if (!problems.empty()) ADD_FAILURE() << "docs/reference.md and the designator table differ:\n" << problems;
}

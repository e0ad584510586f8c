// The one designator table: the registry's entries, each found by name and
// binding in the subsystems' entry tables, then the appended ones. An
// entry's index is its designator (designator_of).
#include <cstring>
#include "core/catalogue.h"
#include "builtins/catalogue.h"
#include "core/upcalls.h"

// Each subsystem defines its table with its entries.
extern const BuiltinTable memory_builtins, symbol_builtins, list_builtins,
    predicate_builtins, plist_builtins, sysatom_builtins, printer_builtins,
    stream_builtins, reader_builtins, load_builtins, eval_builtins,
    call_builtins, mapping_builtins, backtrace_builtins, arith_builtins,
    toplevel_builtins, other_builtins, string_builtins,
    image_builtins, shell_builtins;

namespace {

const BuiltinTable* const TABLES[] = {
    &memory_builtins,
    &symbol_builtins,
    &list_builtins,
    &predicate_builtins,
    &plist_builtins,
    &sysatom_builtins,
    &printer_builtins,
    &stream_builtins,
    &reader_builtins,
    &load_builtins,
    &eval_builtins,
    &call_builtins,
    &mapping_builtins,
    &backtrace_builtins,
    &arith_builtins,
    &toplevel_builtins,
    &other_builtins,
    &string_builtins,
    &image_builtins,
    &shell_builtins,
};
constexpr int MAX_ENTRIES = MAX_BUILTINS;

// The subsystem table entry the registry names.
const BuiltinDef* find(const Designation& d) {
  for (const BuiltinTable* t : TABLES)
    for (int i = 0; i < t->count; i++)
      if (t->defs[i].kind == d.kind && std::strcmp(t->defs[i].name, d.name) == 0) return &t->defs[i];
  return nullptr;
}

struct Flat {
  const BuiltinDef* defs[MAX_ENTRIES];
  int count;
};

// Built once per process from constant tables: code, not interpreter state.
const Flat& flat() {
  static const Flat f = [] {
    Flat r{};
    const Registry& reg = designator_registry;
    for (int k = 0; k < reg.count && r.count < MAX_ENTRIES; k++) r.defs[r.count++] = find(reg.entries[k]);
    for (int i = 0; i < appended_builtins.count && r.count < MAX_ENTRIES; i++)
      r.defs[r.count++] = &appended_builtins.defs[i];
    for (int i = 0; i < r.count; i++) builtin_entries[i + 1] = r.defs[i] ? r.defs[i]->entry : nullptr;
    return r;
  }();
  return f;
}

// The entries by paragraph are there before main runs.
[[maybe_unused]] const bool entries_filled = (flat(), true);

}  // namespace

Builtin builtin_entries[MAX_BUILTINS + 1];

int subsystem_tables(const BuiltinTable* const** tables) {
  *tables = TABLES;
  return int(sizeof TABLES / sizeof TABLES[0]);
}

int builtin_count() { return flat().count; }

const BuiltinDef* builtin_at(int index) {
  const Flat& f = flat();
  return index >= 0 && index < f.count ? f.defs[index] : nullptr;
}

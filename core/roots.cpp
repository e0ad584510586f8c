// The root registry: one walk over every reference root, used by marking
// and by the translation of the roots after a restore. The walks are the
// templates of core/roots.h; here they take a function pointer.
#include "core/roots.h"

namespace {

RefWord* host_roots[HOST_ROOT_SLOTS];

// A function-pointer visitor as the templates' visitor.
struct Call {
  RootVisitor fn;
  void* ctx;
  void operator()(Ref slot) const { fn(slot, ctx); }
};

}  // namespace

void visit_host_roots(RootVisitor fn, void* ctx) {
  for (RefWord* slot : host_roots) {
    if (slot == nullptr) continue;
    Ref scratch = SD.ev.argtop;
    wr32(scratch, 0, *slot);
    fn(scratch, ctx);
    *slot = rd32(scratch, 0);
  }
}

void add_host_root(RefWord* slot) {
  for (RefWord*& s : host_roots)
    if (s == nullptr || s == slot) {
      s = slot;
      return;
    }
  fatal(1, "too many host roots\n");
}

void remove_host_root(RefWord* slot) {
  for (RefWord*& s : host_roots)
    if (s == slot) s = nullptr;
}

void visit_frames(RootVisitor fn, void* ctx, RootWalk walk) { roots::frames(Call{fn, ctx}, walk); }
void visit_args(RootVisitor fn, void* ctx, RootWalk walk) { roots::args(Call{fn, ctx}, walk); }
void visit_held(RootVisitor fn, void* ctx, RootWalk walk) { roots::held(Call{fn, ctx}, walk); }
void visit_sysroots(RootVisitor fn, void* ctx, RootWalk walk) { roots::sysroots(Call{fn, ctx}, walk); }
void visit_lexlevels(RootVisitor fn, void* ctx, RootWalk walk) { roots::lexlevels(Call{fn, ctx}, walk); }
void visit_roots(RootVisitor fn, void* ctx, RootWalk walk) { roots::all(Call{fn, ctx}, walk, fn, ctx); }

void translate_roots(void (*walk)(RootVisitor, void*, RootWalk), Ref (*xtlt)(Ref)) {
  walk([](Ref slot, void* tr) { wr32(slot, 0, reinterpret_cast<Ref (*)(Ref)>(tr)(rd32(slot, 0))); },
       reinterpret_cast<void*>(xtlt), ROOTS_TRANSLATE);
}

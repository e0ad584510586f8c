// Value protection and the stack reserve: protect and its check of the
// communication area, the walk of DEACTIVE, and the reports of an
// exhausted stack, which every layer that keeps values or goes deeper uses.
#include "core/stack.h"

#include "core/upcalls.h"
#include "core/attention.h"

alignas(16) uint64_t commarea_seen[3];
bool deactive_left_active = false;

bool commarea_recheck() {
  // integchk over the 24 bytes: eleven words summed, compared with the
  // twelfth, in 32-bit lanes of three 64-bit loads.
  static_assert(comm::BYTES == 24);
  uint64_t q[3];
  std::memcpy(q, P(comm::AREA), sizeof q);
  const uint64_t lanes = 0x0000FFFF0000FFFFull;
  uint64_t last = q[2] & 0x0000FFFFFFFFFFFFull;
  uint64_t t = (q[0] & lanes) + ((q[0] >> 16) & lanes) + (q[1] & lanes) + ((q[1] >> 16) & lanes) +
               (last & lanes) + ((last >> 16) & lanes);
  if (uint16_t(t + (t >> 32)) != uint16_t(q[2] >> 48)) return false;
  std::memcpy(commarea_seen, q, sizeof q);
  return true;
}

void protect_failed(Ref x) {
  printstr("memory region corrupted in entrance to protect()\n");
  printstr("expression being protected was ");
  PRNTOBJ(x, 1);
  printstr("\n");
  fatal(1, "");
}

Ref protect(Ref x) {
  protect_sentinel(x);
  return protect_held(x);
}

Ref DEACTIVE_walk_value(Ref x) {
  DEACTIVE_walk(x);
  return x;
}

void held_overflow() { fatal(1, EVAL_OUT_OF_STACK); }

// The walks that go deeper on the native stack test its margin first.
void DEACTIVE_deeper() {
  if (stack_exhausted()) fatal(1, "***> DEACTIVE: out of stack space.\n");
}

namespace {

inline void deeper() { DEACTIVE_deeper(); }

}  // namespace

void DEACTIVE_walk(Ref x) {
  while (x != NULLREF) {
    ArenaPtr<uint8_t> p = P(x);
    uint16_t w;
    std::memcpy(&w, p, 2);
    uint8_t t = uint8_t(w & TAG_MASK);
    if (!(w & ACTIVE_BIT) || t < TAG_SYMBOL) return;
    if ((DEACTIVE_LEAF_TAGS >> t) & 1) {
      w = uint16_t(w & ~ACTIVE_BIT);
      std::memcpy(p, &w, 2);
      return;
    }
    if (t == TAG_NODE || t == TAG_HANGER) {
      w = uint16_t(w & ~ACTIVE_BIT);
      std::memcpy(p, &w, 2);
      Ref a = car(x);
      if (a != NULLREF && is_active(a)) {
        deeper();
        DEACTIVE_walk(a);
      }
      x = cdr(x);  // the cdr chain is walked without recursion
      continue;
    }
    deeper();
    clear_active(x);
    switch (t) {
      case TAG_SYMBOL:
        if (is_lexical(x)) {
          DEACTIVE(sym_value(x));
          x = latom::dynamic(x);
        } else {
          DEACTIVE(atom::value(x));
          DEACTIVE(atom::function(x));
          DEACTIVE(atom::kind(x));
          DEACTIVE(atom::plist(x));
          DEACTIVE(atom::pname(x));
          DEACTIVE(atom::parent(x));
          DEACTIVE(atom::lexicals(x));
          x = atom::dirs(x);
        }
        continue;
      case TAG_ARRAY:
        if (array::eltype(x) == T) {
          Ref v = array::vector(x);
          uint32_t n = array::count(x);
          for (uint32_t i = 0; i < n; i++) DEACTIVE(rd32(v, 4 * i));
        }
        return;
      default:  // a free cell or an unassigned tag: left as it was
        set_active(x);
        deactive_left_active = true;
        printstr("***> DEACTIVE(): illegal tag.()\n");
        return;
    }
  }
}

int stack_grant() {
  if (SD.ev.reserve == 0) return 0;
  uint16_t r = SD.ev.reserve / 2;
  SD.ev.reserve = r < STACK_RESERVE / 16 ? 0 : r;
  raise_eval_attention();
  return 1;
}

Ref stack_report(const char* msg) {
  uint16_t held = SD.ev.reserve;
  if (!stack_grant()) fatal(1, msg);
  Ref v = error(msg);
  // An error hook took the report and evaluation goes on at the same
  // depth: hold the reserve back again, so that the next step down is
  // refused at once instead of eating into the room the reports need.
  SD.ev.reserve = held;
  raise_eval_attention();
  return v;
}

void stack_replenish() {
  uint32_t room = machine_sp() - uint32_t(refoff(SD.ev.argtop));
  if (room > 2u * STACK_RESERVE + STACK_MARGIN &&
      SD.ev.heldtop + HELD_MARGIN + STACK_RESERVE / 2u < HELD_SLOTS &&
      nstack_sp() > NSTACK_ADDR + NSTACK_MARGIN + 2 * NSTACK_RESERVE_FACTOR * STACK_RESERVE)
    SD.ev.reserve = STACK_RESERVE;
}

// Memory control blocks of the simulated PC and the DOS memory services
// built on them: resize memory block (4Ah) with DOS semantics, the block
// allocation EXEC needs, and the freeing of a finished program's blocks.
#include <cstring>
#include "dos/dos.h"
#include "dos/machine.h"

namespace dos {
namespace machine {

namespace {
struct Mcb {
  uint16_t para;
  uint8_t* p;
  char sig() const { return char(p[0]); }
  uint16_t owner() const { return uint16_t(p[1] | p[2] << 8); }
  uint16_t size() const { return uint16_t(p[3] | p[4] << 8); }
  uint16_t next() const { return uint16_t(para + 1 + size()); }
  void set_sig(char s) { p[0] = uint8_t(s); }
  void set_owner(uint16_t o) { p[1] = uint8_t(o); p[2] = uint8_t(o >> 8); }
  void set_size(uint16_t s) { p[3] = uint8_t(s); p[4] = uint8_t(s >> 8); }
};
Mcb mcb(uint16_t para) { return Mcb{para, para_ptr(para)}; }
bool sane(const Mcb& m) { return m.sig() == 'M' || m.sig() == 'Z'; }

// Walks the chain; fn(m) returns true to stop. E_MCB_DESTROYED on a broken chain.
template <class F> uint16_t walk(F fn) {
  uint16_t m = kernel().first_mcb;
  for (int guard = 0; guard < 0x11000; guard++) {
    Mcb b = mcb(m);
    if (!sane(b) || uint32_t(b.para) + 1 + b.size() > kernel().top) return E_MCB_DESTROYED;
    if (fn(b)) return E_OK;
    if (b.sig() == 'Z') return E_OK;
    m = b.next();
  }
  return E_MCB_DESTROYED;
}

// Joins the free blocks that follow a free block into it.
void coalesce(Mcb b) {
  while (b.sig() == 'M') {
    Mcb n = mcb(b.next());
    if (!sane(n) || n.owner() != OWNER_FREE) break;
    b.set_size(uint16_t(b.size() + 1 + n.size()));
    b.set_sig(n.sig());
  }
}

// Splits block b so that it keeps paras paragraphs; the rest becomes free.
void split(Mcb b, uint16_t paras) {
  if (b.size() <= paras) return;
  uint16_t rest = uint16_t(b.size() - paras - 1);
  mcb_write(uint16_t(b.para + 1 + paras), b.sig(), OWNER_FREE, rest, "");
  b.set_size(paras);
  b.set_sig('M');
  coalesce(mcb(b.next()));
}
}  // namespace

void mcb_write(uint16_t m, char sig, uint16_t owner, uint16_t size, const char* name) {
  uint8_t* p = para_ptr(m);
  std::memset(p, 0, 16);
  Mcb b{m, p};
  b.set_sig(sig);
  b.set_owner(owner);
  b.set_size(size);
  std::strncpy(reinterpret_cast<char*>(p + 8), name, 8);
}

uint16_t largest_free() {
  uint16_t best = 0;
  walk([&](Mcb b) {
    if (b.owner() == OWNER_FREE && b.size() > best) best = b.size();
    return false;
  });
  return best;
}

uint16_t alloc_block(uint16_t paras, uint16_t owner, bool from_top, const char* name,
                     uint16_t* seg, uint16_t* largest) {
  uint16_t found = 0, best = 0;
  uint16_t rc = walk([&](Mcb b) {
    if (b.owner() != OWNER_FREE) return false;
    if (b.size() > best) best = b.size();
    if (b.size() >= paras) {
      found = b.para;
      if (!from_top) return true;
    }
    return false;
  });
  if (rc) return rc;
  if (!found) {
    if (largest) *largest = best;
    return E_NO_MEMORY;
  }
  Mcb b = mcb(found);
  if (from_top && b.size() > paras) {
    // Keep the low part free and take the top paras paragraphs.
    uint16_t low = uint16_t(b.size() - paras - 1);
    uint16_t m = uint16_t(b.para + 1 + low);
    mcb_write(m, b.sig(), owner, paras, name);
    b.set_size(low);
    b.set_sig('M');
    *seg = uint16_t(m + 1);
    return E_OK;
  }
  split(b, paras);
  b.set_owner(owner);
  std::strncpy(reinterpret_cast<char*>(b.p + 8), name, 8);
  *seg = uint16_t(found + 1);
  return E_OK;
}

void free_owned(uint16_t owner) {
  walk([&](Mcb b) {
    if (b.owner() == owner) b.set_owner(OWNER_FREE);
    return false;
  });
  walk([&](Mcb b) {
    if (b.owner() == OWNER_FREE) coalesce(b);
    return false;
  });
}

void lend_free_blocks() {
  walk([&](Mcb b) {
    if (b.owner() == OWNER_FREE) lend_memory(uint16_t(b.para + 1), b.next());
    return false;
  });
}

}  // namespace machine

uint16_t resize_block(uint16_t seg, uint16_t paras, uint16_t* largest) {
  using namespace machine;
  uint16_t target = uint16_t(seg - 1);
  bool in_chain = false;
  uint16_t rc = walk([&](Mcb b) { return in_chain = (b.para == target); });
  if (rc) return rc;
  if (!in_chain) return E_BAD_BLOCK;
  Mcb b = mcb(target);
  if (b.owner() == OWNER_FREE) return E_BAD_BLOCK;
  if (paras <= b.size()) {
    split(b, paras);
    return E_OK;
  }
  uint32_t room = b.size();
  if (b.sig() == 'M') {
    Mcb n = mcb(b.next());
    if (!sane(n)) return E_MCB_DESTROYED;
    if (n.owner() == OWNER_FREE) room += 1u + n.size();
  }
  if (paras > room) {
    if (largest) *largest = uint16_t(room);
    return E_NO_MEMORY;
  }
  Mcb n = mcb(b.next());
  b.set_size(uint16_t(room));
  b.set_sig(n.sig());
  split(b, paras);
  return E_OK;
}

void lend_memory(uint16_t from, uint16_t to) {
  for (uint32_t para = from; para < to; para++)
    std::memcpy(para_ptr(uint16_t(para)), machine::LENT_PATTERN, 16);
}

}  // namespace dos

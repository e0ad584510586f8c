// The image header. The fingerprint is a hash of the program's own code
// (the static, non-PIE executable's text, the same in every process of one
// build) with the sizes an image depends on: a rebuilt program has other
// code, so it cannot resume an image's native stack. The layout digest and
// the registry's length and hash say whether it can still read the static
// data, the stack region and the segments, which is all a top-level image
// needs.
#include "image/header.h"

#include <cstring>

#include "core/catalogue.h"
#include "core/staticdata.h"
#include "image/layout.h"
#include "dos/nativestack.h"

extern "C" {
extern const char __executable_start[];
extern const char etext[];
}

namespace image {

namespace {

constexpr char MARK[16] = "VESKAN build id";
// Offsets in the header: the mark, the fingerprint words (the code's hash
// and length, then the sizes and places), the facts, the layout digest,
// the registry's length and hash.
constexpr uint32_t MARK_AT = HEADER_TEXTS, PRINT_AT = MARK_AT + 16, PLACES_AT = PRINT_AT + 16,
                   FACTS_AT = PRINT_AT + 48, LAYOUT_AT = FACTS_AT + 16, REGISTRY_AT = LAYOUT_AT + 8,
                   HEADER_USED = REGISTRY_AT + 16;
static_assert(sizeof(ImageFacts) == LAYOUT_AT - FACTS_AT);

uint64_t code_hash() {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char* p = __executable_start; p < etext; p++) h = (h ^ uint8_t(*p)) * 0x100000001b3ull;
  return h;
}

void put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
uint64_t get64(const uint8_t* at) {
  uint64_t v;
  std::memcpy(&v, at, 8);
  return v;
}


void fingerprint(uint8_t* out) {
  static_assert(HEADER_USED <= HEADER_BYTES);
  std::memcpy(out + MARK_AT, MARK, sizeof MARK);
  uint8_t* p = out + PRINT_AT;
  put64(p, code_hash());
  put64(p + 8, uint64_t(etext - __executable_start));
  put64(p + 16, sizeof(StaticData));
  put64(p + 24, uint64_t(STATIC_BYTES) << 32 | STACK_BYTES);
  put64(p + 32, NSTACK_ADDR);
  put64(p + 40, NSTACK_SIZE);
  put64(out + LAYOUT_AT, layout_digest());
  put64(out + REGISTRY_AT, uint64_t(registry_count()));
  put64(out + REGISTRY_AT + 8, registry_hash(registry_count()));
}

// The three recorded texts, each in its buffer and zero-filled after it.
void texts(uint8_t* out) {
  const MemoryState& m = SD.mem;
  std::memcpy(out, m.version, 80);
  std::memcpy(out + 80, m.date, 20);
  std::memcpy(out + 100, m.time, 20);
}

bool same_text(const uint8_t* a, const char* b, size_t n) {
  return std::strncmp(reinterpret_cast<const char*>(a), b, n) == 0;
}

}  // namespace

uint64_t registry_hash(int n) {
  uint64_t h = 0xcbf29ce484222325ull;
  const Registry& reg = designator_registry;
  for (int i = 0; i < n; i++) {
    const char* name = i < reg.count ? reg.entries[i].name : appended_builtins.defs[i - reg.count].name;
    uint8_t kind = i < reg.count ? reg.entries[i].kind : appended_builtins.defs[i - reg.count].kind;
    uint8_t bytes[3] = {uint8_t(i + 1), uint8_t((i + 1) >> 8), kind};
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    for (const char* p = name; *p; p++) h = (h ^ uint8_t(*p)) * 0x100000001b3ull;
    h = (h ^ 0) * 0x100000001b3ull;
  }
  return h;
}
int registry_count() { return designator_registry.count + appended_builtins.count; }

void make_header(uint8_t out[HEADER_BYTES], const ImageFacts& facts) {
  std::memset(out, 0, HEADER_BYTES);
  texts(out);
  fingerprint(out);
  std::memcpy(out + FACTS_AT, &facts, sizeof facts);
}

int same_build(const uint8_t header[HEADER_BYTES]) {
  const MemoryState& m = SD.mem;
  if (!same_text(header, m.version, 80) || !same_text(header + 80, m.date, 20) ||
      !same_text(header + 100, m.time, 20))
    return 0;
  uint8_t mine[HEADER_BYTES];
  make_header(mine, recorded_facts(header));
  return std::memcmp(header + HEADER_TEXTS, mine + HEADER_TEXTS, HEADER_BYTES - HEADER_TEXTS) == 0;
}

int continues_at_toplevel(const uint8_t header[HEADER_BYTES]) {
  const MemoryState& m = SD.mem;
  if (!same_text(header, m.version, 80) || !same_text(header + 80, m.date, 20) ||
      !same_text(header + 100, m.time, 20) || recorded_facts(header).toplevel != 1)
    return 0;
  uint8_t mine[HEADER_BYTES];
  make_header(mine, recorded_facts(header));
  uint64_t n = get64(header + REGISTRY_AT);
  return std::memcmp(header + MARK_AT, mine + MARK_AT, PRINT_AT - MARK_AT) == 0 &&
         std::memcmp(header + PLACES_AT, mine + PLACES_AT, FACTS_AT - PLACES_AT) == 0 &&
         get64(header + LAYOUT_AT) == get64(mine + LAYOUT_AT) && n <= uint64_t(registry_count()) &&
         get64(header + REGISTRY_AT + 8) == registry_hash(int(n));
}

ImageFacts recorded_facts(const uint8_t header[HEADER_BYTES]) {
  ImageFacts f;
  std::memcpy(&f, header + FACTS_AT, sizeof f);
  return f;
}

uint32_t hash_bytes(uint32_t h, const void* data, uint32_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x01000193u;
  return h;
}

}  // namespace image

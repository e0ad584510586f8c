// The image header. The fingerprint is a hash of the program's own code
// (the static, non-PIE executable's text, the same in every process of one
// build) with the sizes an image depends on: a rebuilt program has other
// code, so its images are refused before any memory is touched.
#include "image/header.h"

#include <cstring>

#include "core/staticdata.h"
#include "dos/nativestack.h"

extern "C" {
extern const char __executable_start[];
extern const char etext[];
}

namespace image {

namespace {

constexpr char MARK[16] = "VESKAN build id";
// Offsets in the header: the mark, the fingerprint words, the facts.
constexpr uint32_t MARK_AT = HEADER_TEXTS, PRINT_AT = MARK_AT + 16, FACTS_AT = PRINT_AT + 48;

uint64_t code_hash() {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const char* p = __executable_start; p < etext; p++) h = (h ^ uint8_t(*p)) * 0x100000001b3ull;
  return h;
}

void put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }

void fingerprint(uint8_t* out) {
  static_assert(FACTS_AT + sizeof(ImageFacts) <= HEADER_BYTES);
  std::memcpy(out + MARK_AT, MARK, sizeof MARK);
  uint8_t* p = out + PRINT_AT;
  put64(p, code_hash());
  put64(p + 8, uint64_t(etext - __executable_start));
  put64(p + 16, sizeof(StaticData));
  put64(p + 24, uint64_t(STATIC_BYTES) << 32 | STACK_BYTES);
  put64(p + 32, NSTACK_ADDR);
  put64(p + 40, NSTACK_SIZE);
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

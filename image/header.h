// The first 512 bytes of a virtual image: the recorded version line, build
// date and time (120 bytes), then, in the bytes the format leaves to the
// implementation, the fingerprint of the build that wrote it, the image's
// facts, the layout digest and the designator registry it was saved with.
// The build that wrote an image accepts it, whatever it holds; another
// build of the same version accepts only an image saved at the top level,
// with the same layout and a registry that its own extends.
#pragma once
#include <cstdint>

#include "core/memmap.h"

namespace image {

// Offsets of the parts of an image file.
constexpr uint32_t HEADER_TEXTS = 120;    // version (80), date (20), time (20)
constexpr uint32_t HEADER_BYTES = 512;
constexpr uint32_t STATIC_AT = 512;       // the static data, STATIC_BYTES
constexpr uint32_t STACK_AT = 0x7000;     // the stack region, STACK_BYTES
constexpr uint32_t SEGMENTS_AT = STACK_AT + STACK_BYTES + 1024;  // 4096 bytes each
static_assert(STATIC_AT + STATIC_BYTES <= STACK_AT);

// What the header records about the image besides the build: its length,
// where the native stack lies, and a hash of the parts a restore reads
// over the live ones (static data, stack region, native stack and the
// held slots after it), so that a damaged image is refused before any
// memory is touched.
// toplevel is 1 when SAVE was called at the top level: nothing but the
// loop waited for its value, so the native stack need not be resumed.
struct ImageFacts {
  uint32_t length;
  uint32_t nstack_at;
  uint32_t hash;
  uint32_t toplevel;
};

// The header of this build for an image with these facts.
void make_header(uint8_t out[HEADER_BYTES], const ImageFacts& facts);
// 1 when the texts and the fingerprint are this build's.
int same_build(const uint8_t header[HEADER_BYTES]);
// 1 when another build of this version may continue the image at the top
// level: saved there, the same texts, sizes and layout digest, and a
// designator registry of which this build's is the same or an extension.
int continues_at_toplevel(const uint8_t header[HEADER_BYTES]);
ImageFacts recorded_facts(const uint8_t header[HEADER_BYTES]);
// The number of this build's designators, and the hash of the first n of
// them (paragraph, name and binding of each), as the header records them.
int registry_count();
uint64_t registry_hash(int n);

// The hash of the restored parts, taken piece by piece in file order.
constexpr uint32_t HASH_START = 0x811c9dc5u;  // FNV-1a
uint32_t hash_bytes(uint32_t h, const void* data, uint32_t n);

}  // namespace image

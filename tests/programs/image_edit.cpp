// Damages or describes a virtual image for the image script tests; knows
// the file layout and the static-data record of this build.
//
//   image_edit layout FILE        the header's texts as a sum,
//                                 then per used descriptor its type and
//                                 file position, and where the native stack lies
//   image_edit fingerprint FILE   changes one byte of the build fingerprint
//   image_edit segbyte FILE       changes a byte no object uses in a node
//                                 segment (an integer's spare bytes)
//   image_edit nodetag FILE       gives the last free node of a node
//                                 segment an unassigned tag
//   image_edit static FILE        changes a byte of the static data
//   image_edit strtext FILE       points the text of the string "a string"
//                                 at FFFF:0000, where no segment was
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/staticdata.h"
#include "image/header.h"

namespace {

std::vector<uint8_t> bytes;

uint16_t get16(size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
uint32_t get32(size_t at) { return get16(at) | uint32_t(get16(at + 2)) << 16; }
void put16(size_t at, uint16_t v) {
  bytes[at] = uint8_t(v);
  bytes[at + 1] = uint8_t(v >> 8);
}

constexpr size_t TABLE = image::STATIC_AT + offsetof(StaticData, mem.segtable);
size_t desc(int i) { return TABLE + size_t(i) * segdesc::SIZE; }
int nsegs() { return int16_t(get16(image::STATIC_AT + offsetof(StaticData, mem.nsegs))); }

uint16_t sum(size_t at, size_t n) {
  uint16_t s = 0;
  for (size_t i = 0; i + 1 < n; i += 2) s = uint16_t(s + get16(at + i));
  return s;
}

// The file position of a reference into a saved segment, or 0.
size_t file_position(uint32_t r) {
  for (int i = 0; i < nsegs(); i++) {
    if (get16(desc(i)) == SEG_UNALLOC || get16(desc(i) + 4) != uint16_t(r >> 16)) continue;
    size_t at = get32(desc(i) + segdesc::FILEOFFSET) + (r & 0xFFFF);
    return at < bytes.size() ? at : 0;
  }
  return 0;
}

// Gives the string cell whose text is text a text reference into no segment.
bool point_string_away(const char* text) {
  size_t n = std::strlen(text) + 1;
  for (int i = 0; i < nsegs(); i++) {
    if (get16(desc(i)) != SEG_NODES) continue;
    size_t base = get32(desc(i) + segdesc::FILEOFFSET);
    for (int k = 0; k < NODES_PER_SEG; k++) {
      size_t c = base + size_t(k) * NODE_SIZE;
      if ((get16(c) & TAG_MASK) != TAG_STRING) continue;
      size_t at = file_position(get32(c + str::TEXT));
      if (at == 0 || at + n > bytes.size() || std::memcmp(&bytes[at], text, n) != 0) continue;
      put16(c + str::TEXT, 0);
      put16(c + str::TEXT + 2, 0xFFFF);
      return true;
    }
  }
  return false;
}

int fail(const char* what) {
  std::fprintf(stderr, "image_edit: %s\n", what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: image_edit layout|fingerprint|segbyte|nodetag|static|strtext FILE");
  std::string cmd = argv[1];
  {
    std::ifstream in(argv[2], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (bytes.size() < image::SEGMENTS_AT) return fail("not an image");
  if (cmd == "layout") {
    std::printf("header texts %04x\n", sum(0, image::HEADER_TEXTS));
    for (int i = 0; i < nsegs(); i++)
      if (get16(desc(i)) != SEG_UNALLOC)
        std::printf("%d %u %u\n", i, get16(desc(i)), get32(desc(i) + segdesc::FILEOFFSET));
    std::printf("native stack at %u\n",
                get32(image::STATIC_AT + offsetof(StaticData, img.nstack_at)));
    return 0;
  }
  if (cmd == "fingerprint") {
    bytes[image::HEADER_TEXTS + 20] ^= 0x01;
  } else if (cmd == "segbyte" || cmd == "nodetag") {
    // The first node segment's first integer, or its last free node.
    bool done = false;
    for (int i = 0; i < nsegs() && !done; i++) {
      if (get16(desc(i)) != SEG_NODES) continue;
      size_t base = get32(desc(i) + segdesc::FILEOFFSET);
      for (int k = 0; k < NODES_PER_SEG && !done; k++) {
        size_t c = base + size_t(k) * NODE_SIZE;
        uint16_t t = get16(c) & TAG_MASK;
        if (cmd == "segbyte" && t == TAG_INTEGER) {
          bytes[c + 8] ^= 0x40;
          done = true;
        } else if (cmd == "nodetag" && t == TAG_FREENODE && get32(c + 6) == 0) {
          put16(c, uint16_t((get16(c) & ~TAG_MASK) | TAG_UNASSIGNED));
          done = true;
        }
      }
    }
    if (!done) return fail("no cell to change");
  } else if (cmd == "strtext") {
    if (!point_string_away("a string")) return fail("no such string");
  } else if (cmd == "static") {
    bytes[image::STATIC_AT + 1000] ^= 0x10;
  } else {
    return fail("unknown command");
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return 0;
}

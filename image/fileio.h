// Image file access: whole ranges at a file position, in pieces DOS can
// move at once.
#pragma once
#include <cstdint>

namespace image {

// 1 when all n bytes were read (written) at file position at.
int read_at(uint16_t h, uint32_t at, void* data, uint32_t n);
int write_at(uint16_t h, uint32_t at, const void* data, uint32_t n);

}  // namespace image

// Image file access through the DOS seek, read and write services.
#include "image/fileio.h"

#include "dos/dos.h"

namespace image {

namespace {

int transfer_at(uint16_t h, uint32_t at, uint8_t* p, uint32_t n, bool writing) {
  uint32_t pos = 0;
  if (dos::seek(h, int32_t(at), 0, &pos) != dos::E_OK || pos != at) return 0;
  while (n > 0) {
    // The count passed to DOS is 16 bits wide, so 0x9000 bytes move as 0x8000, then 0x1000.
    uint16_t piece = uint16_t(n > 0x8000 ? 0x8000 : n), done = 0;
    uint16_t err = writing ? dos::write(h, p, piece, &done) : dos::read(h, p, piece, &done);
    // A short count fails too, as at end of file; pieces already moved stay moved.
    if (err != dos::E_OK || done != piece) return 0;
    p += piece;
    n -= piece;
  }
  return 1;
}

}  // namespace

int read_at(uint16_t h, uint32_t at, void* data, uint32_t n) {
  return transfer_at(h, at, static_cast<uint8_t*>(data), n, false);
}

int write_at(uint16_t h, uint32_t at, const void* data, uint32_t n) {
  // Const is dropped only to share transfer_at, which passes the buffer to dos::write when
  // writing.
  return transfer_at(h, at, static_cast<uint8_t*>(const_cast<void*>(data)), n, true);
}

}  // namespace image

// Console line input and file lines: the keyboard line editor, one text line
// from a file, refilling a stream's line buffer (a console line starting
// with "!" goes to the shell escape).
#include "reader/console.h"

#include <cstring>

#include "core/upcalls.h"
#include "core/staticdata.h"
#include "dos/dos.h"
#include "printer/printer.h"
#include "reader/reader.h"
#include "streams/streams.h"

namespace {

constexpr uint8_t KEY_BACKSPACE = 8, KEY_RETURN = 13, CHAR_EOF = 26;
constexpr int FILE_BLOCK = 512;
constexpr int CONSOLE_LINE = 80;
constexpr uint16_t DEVICE_BIT = 0x80;  // of the DOS device information

void skip_rest_of_line() {
  while (conkey() != KEY_RETURN) {
  }
}

bool line_end(uint8_t c) { return c == '\r' || c == '\n'; }

// Ends a fetched line with a blank (and the end-of-file character after it
// at end of file); 0 when no end lies within the buffer.
int terminate_line(char* lb) {
  for (uint32_t i = 0; i < fcb::LINE_BYTES; i++) {
    uint8_t c = uint8_t(lb[i]);
    if (c == CHAR_EOF) {
      lb[i] = ' ';
      lb[i + 1] = char(CHAR_EOF);
      lb[i + 2] = 0;
      return 1;
    }
    if (c == 0 || line_end(c)) {
      lb[i] = ' ';
      lb[i + 1] = 0;
      return 1;
    }
  }
  return 0;
}

}  // namespace

uint8_t conkey() { return dos::direct_input(); }

char* conread(char* buf, int size) {
  const int n = size - 1;
  int i = 0;
  if (n < 1) {  // no room for a character
    if (size > 0) buf[0] = 0;
    return buf;
  }
  for (;;) {
    while (i < n) {
      uint8_t k = conkey();
      if (k >= 32) {
        conout(k);
        buf[i++] = char(k);
      } else if (k == KEY_BACKSPACE && i > 0) {
        conout(KEY_BACKSPACE);
        conout(' ');
        conout(KEY_BACKSPACE);
        i--;
      } else if (k == KEY_RETURN) {
        conout('\r');
        conout('\n');
        buf[i] = 0;
        dos::flush_console();  // the line is on the screen before it runs
        return buf;
      } else {
        kbdpoll();  // input that is all ignored keys never ends the line
      }
    }
    printstr("\nYour input was longer than ");
    prntint(n);
    printstr("characters. Repeat:\n");
    // Typed, the line is typed again; from a pipe or a file, the rest of
    // that line would be read as new input, a fragment run as code.
    uint16_t info = 0;
    if (dos::device_info(0, &info) == dos::E_OK && !(info & DEVICE_BIT)) skip_rest_of_line();
    kbdpoll();
    i = 0;
  }
}

char* fileline(char* buf, int size, uint16_t handle) {
  std::memset(buf, 0, size_t(size));
  uint8_t block[FILE_BLOCK];
  uint16_t got = 0;
  if (handle == dos::NO_HANDLE) {  // a stream a restore marked closed: at its end
    buf[0] = char(CHAR_EOF);
    return buf;
  }
  if (dos::read(handle, block, FILE_BLOCK, &got) != dos::E_OK) {
    buf[0] = char(CHAR_EOF);
    return nullptr;
  }
  if (got == 0) {
    buf[0] = char(CHAR_EOF);
    return buf;
  }
  int copied = 0;
  buf[copied++] = char(block[0]);
  while (copied < got && copied < size) {
    uint8_t c = block[copied];
    if (line_end(c) || c == 0 || c == CHAR_EOF) break;
    buf[copied++] = char(c);
  }
  int after = copied;
  while (after < got && line_end(block[after])) after++;
  uint32_t pos;
  dos::seek(handle, int32_t(after) - int32_t(got), 1, &pos);
  return buf;
}

int fetchline(Ref stream) {
  for (;;) {
    // Data that never ends a line (NUL bytes, a device without end) is
    // fetched again and again: Ctrl-C must still reach the break loop.
    // The line buffer is taken after the poll and after the prompt, either
    // of which may run Lisp.
    kbdpoll();
    ArenaPtr<char> lb = fcb::line(stream);
    std::memset(lb, 0, fcb::LINE_BYTES);
    char* got;
    if (fcb::handle(stream) != 0) {
      wr16(stream, fcb::LINENO, uint16_t(rd16(stream, fcb::LINENO) + 1));
      got = fileline(host_ptr(lb), fcb::LINE_BYTES, fcb::handle(stream));
    } else {
      uint16_t depth = rd16(stream, fcb::DEPTH);
      if (SD.sys.status[ST_CONT_PROMPT] != NIL && depth != 0) {
        prntint(depth);
        printstr("->");
        lb = fcb::line(stream);
      }
      got = conread(host_ptr(lb), CONSOLE_LINE);
      if (lb[0] == '!') {
        HeldStream kept(stream);  // RETOUCH.L is loaded
        console_escape(host_ptr(lb));
        read_unwind(kept.get(), READ_ESCAPED);
      }
    }
    if (got != host_ptr(lb)) {
      kbdpoll();  // a wait for data given up by Ctrl-C: the break loop, no read error
      rderror(stream, RDERR_INPUT);
    }
    if (lb[0] == 0) continue;
    if (terminate_line(host_ptr(lb))) return 1;
  }
}

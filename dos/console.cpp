// The console of the simulated PC: character output (02h, 09h) to standard
// output, unbuffered key input without echo (07h) from standard input, the
// terminal's raw mode, Ctrl-C as interrupt 23h, and the interrupt vectors.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include "dos/dos.h"
#include "dos/machine.h"
#include "dos/testhooks.h"

namespace dos {

namespace {
// ---- Output -------------------------------------------------------------
char g_out[4096];
size_t g_outlen = 0;
int g_out_tty = -1;  // standard output is a terminal (decided on first use)
bool g_capture = false;
std::string g_captured;

void write_all(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    p += r, n -= size_t(r);
  }
}

// ---- Input ----------------------------------------------------------------
bool g_feeding = false;
void (*g_exhausted)() = nullptr;
uint8_t (*g_end_status)() = nullptr;
std::string g_feed;
size_t g_feedpos = 0;
std::deque<uint8_t> g_pushback;  // bytes read ahead and not used
std::deque<uint8_t> g_keys;      // translated keys not yet delivered
int g_last = -1;                 // last byte taken from the source
int g_in_tty = -1;
// Read and written by the stop and continue handlers as well.
volatile sig_atomic_t g_raw = 0;       // the terminal is in raw mode now
volatile sig_atomic_t g_want_raw = 0;  // raw mode is the console's mode: set again after a stop
struct termios g_saved;

constexpr int END = -1, TIMEOUT = -2;

// A key is awaited from the terminal (07h): Ctrl-C is then a key like any
// other, not interrupt 23h. Set by the handler when it came meanwhile.
volatile sig_atomic_t g_key_wait = 0;
volatile sig_atomic_t g_ctrl_c_key = 0;
constexpr uint8_t KEY_CTRL_C = 3;

bool in_tty() {
  if (g_in_tty < 0) g_in_tty = isatty(0) ? 1 : 0;
  return g_in_tty && !g_feeding;
}

// Blocks the given signals until the object goes.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(std::initializer_list<int> sigs) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : sigs) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Raw mode, taken from the mode in g_saved.
int set_raw_mode() {
  struct termios t = g_saved;
  t.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);  // ISIG stays: Ctrl-C raises SIGINT
  t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IXON);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(0, TCSANOW, &t);
}

// From the program's own flow, before a key is read. Started in the
// background, the program is stopped here (SIGTTOU) until it is brought to
// the foreground, as job control wants. A stop cannot come in between the
// mode change and its record.
void enter_raw() {
  if (g_raw || !in_tty()) return;
  SignalsBlocked hold{SIGTSTP, SIGCONT};
  if (tcgetattr(0, &g_saved) != 0 || set_raw_mode() != 0) return;
  g_raw = 1;
  g_want_raw = 1;
}

// The mode changes made by the stop and continue handlers. SIGTTOU is
// blocked: the shell takes the terminal back as soon as vkload stops,
// perhaps before veskan has finished giving back the mode, and a stop by
// SIGTTOU there would leave veskan stopped after the job is continued.
void leave_raw_for_stop() {
  if (!g_raw) return;
  SignalsBlocked hold{SIGTTOU};
  tcsetattr(0, TCSANOW, &g_saved);
  g_raw = 0;
}

void raw_again_after_stop() {
  if (g_raw || !g_want_raw || !in_tty() || tcgetpgrp(0) != getpgrp()) return;
  SignalsBlocked hold{SIGTTOU};
  if (tcgetattr(0, &g_saved) == 0 && set_raw_mode() == 0) g_raw = 1;
}

// Standard input that is not a terminal is read in blocks. A command run
// from the interpreter, and whoever reads the input after the program ends,
// must still find every byte the interpreter has not used: from a file the
// unused part of a block is given back by seeking, from a pipe a block is
// copied out with tee(2), which leaves it in the pipe, and only the bytes
// used are taken out of the pipe, when the block is used up or the input is
// given back. Any other source (a terminal, a device) is read a byte at a
// time.
enum class Source { UNKNOWN, BYTES, FILE, PIPE };
Source g_source = Source::UNKNOWN;
uint8_t g_block[65536];
size_t g_blocklen = 0, g_blockpos = 0;
int g_copy[2] = {-1, -1};  // the private pipe a block of a pipe is copied to

Source source_kind() {
  if (g_source != Source::UNKNOWN) return g_source;
  struct stat st;
  g_source = Source::BYTES;
  if (in_tty() || fstat(0, &st) != 0) return g_source;
  if (S_ISREG(st.st_mode))
    g_source = Source::FILE;
  else if (S_ISFIFO(st.st_mode) && pipe2(g_copy, O_CLOEXEC) == 0)
    g_source = Source::PIPE;
  return g_source;
}

// Takes n bytes that were copied out of the pipe and used out of it.
void drain_pipe(size_t n) {
  uint8_t scratch[4096];
  while (n) {
    ssize_t r = ::read(0, scratch, n < sizeof scratch ? n : sizeof scratch);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    n -= size_t(r);
  }
}

// Reads the next block into g_block; false at the end of the input. The
// console output is flushed first: the program may now wait for input.
bool refill_block() {
  flush_console();
  if (g_source == Source::PIPE) {
    drain_pipe(g_blocklen);
    g_blocklen = g_blockpos = 0;
    ssize_t n;
    do n = tee(0, g_copy[1], sizeof g_block, 0); while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    size_t got = 0;
    while (got < size_t(n)) {
      ssize_t r = ::read(g_copy[0], g_block + got, size_t(n) - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += size_t(r);
    }
    g_blocklen = got;
  } else {
    g_blocklen = g_blockpos = 0;
    ssize_t n;
    do n = ::read(0, g_block, sizeof g_block); while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    g_blocklen = size_t(n);
  }
  return g_blocklen > 0;
}

// Next byte from the source; timeout_ms < 0 waits for ever.
int source_byte(int timeout_ms) {
  if (!g_pushback.empty()) {
    int c = g_pushback.front();
    g_pushback.pop_front();
    return c;
  }
  if (g_feeding) return g_feedpos < g_feed.size() ? uint8_t(g_feed[g_feedpos++]) : END;
  Source kind = source_kind();
  if (kind != Source::BYTES) {
    if (g_blockpos < g_blocklen) return g_block[g_blockpos++];
    if (timeout_ms >= 0) {
      if (kind == Source::PIPE) {  // what is left in the pipe is all unread
        drain_pipe(g_blocklen);
        g_blocklen = g_blockpos = 0;
      }
      struct pollfd p{0, POLLIN, 0};
      int r;
      do r = poll(&p, 1, timeout_ms); while (r < 0 && errno == EINTR);
      if (r == 0) return TIMEOUT;
    }
    return refill_block() ? g_block[g_blockpos++] : END;
  }
  flush_console();
  if (timeout_ms >= 0) {
    struct pollfd p{0, POLLIN, 0};
    int r;
    do r = poll(&p, 1, timeout_ms); while (r < 0 && errno == EINTR);
    if (r == 0) return TIMEOUT;
  }
  uint8_t c;
  for (;;) {
    ssize_t r = ::read(0, &c, 1);
    if (r == 1) return c;
    if (r < 0 && errno == EINTR) continue;
    return END;
  }
}

// DOS scan codes of the keys terminals send as escape sequences.
struct EscKey {
  const char* seq;  // the bytes after ESC
  uint8_t scan;
};
const EscKey ESC_KEYS[] = {
    {"[A", 0x48}, {"[B", 0x50}, {"[C", 0x4D}, {"[D", 0x4B}, {"[H", 0x47}, {"[F", 0x4F},
    {"OA", 0x48}, {"OB", 0x50}, {"OC", 0x4D}, {"OD", 0x4B}, {"OH", 0x47}, {"OF", 0x4F},
    {"[1~", 0x47}, {"[2~", 0x52}, {"[3~", 0x53}, {"[4~", 0x4F}, {"[5~", 0x49}, {"[6~", 0x51},
    {"[7~", 0x47}, {"[8~", 0x4F}, {"OP", 0x3B}, {"OQ", 0x3C}, {"OR", 0x3D}, {"OS", 0x3E},
    {"[11~", 0x3B}, {"[12~", 0x3C}, {"[13~", 0x3D}, {"[14~", 0x3E}, {"[[A", 0x3B},
    {"[[B", 0x3C}, {"[[C", 0x3D}, {"[[D", 0x3E}, {"[[E", 0x3F}, {"[15~", 0x3F},
    {"[17~", 0x40}, {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44},
    {"[23~", 0x85}, {"[24~", 0x86},
};

// After an ESC: reads the rest of a CSI/SS3 sequence. Returns its scan code,
// or 0 when the bytes are no known key (they are then delivered as typed).
uint8_t escape_key() {
  std::string seq;
  int c = source_byte(50);
  if (c == '[' || c == 'O') {
    seq += char(c);
    for (;;) {
      int d = source_byte(50);
      if (d < 0) break;
      seq += char(d);
      if (d == '[' && seq.size() == 2) continue;  // Linux console F1-F5
      if (d >= 0x40 && d <= 0x7E) break;
    }
  } else if (c >= 0) {
    seq += char(c);
  }
  std::string key = seq;
  size_t semi = key.find(';');  // modifiers (Shift, Ctrl) are ignored
  if (semi != std::string::npos && key.size() > semi + 1)
    key = key.substr(0, semi) + key.substr(key.size() - 1);
  if (key == "[1A" || key == "[1B" || key == "[1C" || key == "[1D" || key == "[1H" || key == "[1F")
    key = std::string("[") + key[2];
  for (const EscKey& k : ESC_KEYS)
    if (key == k.seq) return k.scan;
  for (size_t i = seq.size(); i-- > 0;) g_pushback.push_front(uint8_t(seq[i]));
  return 0;
}

// ---- Interrupt vectors --------------------------------------------------------
IntHandler g_vectors[256];

// DOS's own Ctrl-C handler: the program is ended.
void default_break() {
  machine::remove_temporary_files();
  machine::restore_terminal();
  write_all(1, g_out, g_outlen);
  release_console_input();
  _exit(1);
}

volatile sig_atomic_t g_breaks = 0;  // Ctrl-C presses so far

void on_sigint(int) {
  g_breaks = g_breaks + 1;
  if (g_key_wait) {
    g_ctrl_c_key = 1;
    return;
  }
  IntHandler h = g_vectors[0x23] ? g_vectors[0x23] : default_break;
  h();
}

// Ctrl-Z: the terminal gets its own mode back while the program is
// stopped.
void on_stop(int) {
  int saved_errno = errno;
  leave_raw_for_stop();
  machine::await_child_stop();
  struct sigaction dfl{}, mine{};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  sigaction(SIGTSTP, &mine, nullptr);
  errno = saved_errno;
}

// Continued (fg after Ctrl-Z, or after a stop for reading in the
// background): raw mode again once the program owns the terminal; in the
// background the next read stops it until fg continues it here again.
void on_cont(int) {
  int saved_errno = errno;
  raw_again_after_stop();
  errno = saved_errno;
}

// SIGTERM, SIGHUP, SIGQUIT and the crash signals: temporary files go, what
// was printed is not lost, the terminal is given back, and the program ends
// by the signal, with the status a shell expects for it.
void on_fatal_signal(int sig) {
  machine::remove_temporary_files();
  flush_console();
  machine::restore_terminal();
  release_console_input();
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

// ---- Output -------------------------------------------------------------------
void release_console_input() {
  if (g_source == Source::PIPE) drain_pipe(g_blockpos);
  if (g_source == Source::FILE && g_blocklen > g_blockpos)
    lseek(0, -off_t(g_blocklen - g_blockpos), SEEK_CUR);
  g_blocklen = g_blockpos = 0;
}

void flush_console() {
  if (g_outlen) write_all(1, g_out, g_outlen);
  g_outlen = 0;
}

void display_char(uint8_t c) {
  if (g_capture) {
    g_captured += char(c);
    return;
  }
  if (g_out_tty < 0) g_out_tty = isatty(1) ? 1 : 0;
  g_out[g_outlen++] = char(c);
  if (g_out_tty || g_outlen == sizeof g_out) flush_console();
}

void display_string(const char* text) {
  for (const char* p = text; *p && *p != '$'; p++) display_char(uint8_t(*p));
}

// ---- Input ------------------------------------------------------------------------
// Waits until the terminal has a byte, or Ctrl-C was typed meanwhile:
// true for Ctrl-C. SIGINT is let in only inside ppoll, so a Ctrl-C cannot
// slip in between the test and the wait. A job in the background leaves
// the waiting to the read, which stops it as job control wants (also when
// it is sent to the background while it waits: the stop ends the wait).
static bool await_terminal_byte() {
  sigset_t block, old, open;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old);
  open = old;
  sigdelset(&open, SIGINT);
  g_key_wait = 1;
  flush_console();
  struct pollfd p{0, POLLIN, 0};
  while (!g_ctrl_c_key && tcgetpgrp(0) == getpgrp() && ppoll(&p, 1, nullptr, &open) < 0 &&
         errno == EINTR) {
  }
  g_key_wait = 0;
  bool ctrl_c = g_ctrl_c_key;
  g_ctrl_c_key = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ctrl_c;
}

uint8_t direct_input() {
  if (!g_keys.empty()) {
    uint8_t k = g_keys.front();
    g_keys.pop_front();
    return k;
  }
  enter_raw();
  if (in_tty() && g_pushback.empty() && await_terminal_byte()) return KEY_CTRL_C;
  for (;;) {
    int prev = g_last;
    int c = source_byte(-1);
    if (c == END && g_feeding && g_exhausted) g_exhausted();
    if (c == END && !in_tty() && g_last >= 0 && g_last != '\n' && g_last != '\r') {
      g_last = '\n';  // the last line of a pipe or a file needs no line end
      return '\r';
    }
    if (c == END) terminate(g_end_status ? g_end_status() : 0);  // a pipe ends; a real keyboard never does
    g_last = c;
    if (!in_tty() && c == '\n') {
      if (prev == '\r') continue;  // CR LF is one Enter
      return '\r';
    }
    if (c == 0x7F && in_tty()) return 0x08;  // the Backspace key, as DOS reads it
    if (c == 0x1B) {
      uint8_t scan = escape_key();
      if (scan) {
        g_keys.push_back(scan);
        return 0;
      }
    }
    return uint8_t(c);
  }
}

void set_end_of_input_status(uint8_t (*status)()) { g_end_status = status; }

uint16_t device_info(uint16_t handle, uint16_t* info) {
  constexpr uint16_t DEVICE = 0x80, CONSOLE_IN = 0x01, CONSOLE_OUT = 0x02, DRIVE_C = 2;
  if (handle > 2) {
    uint32_t pos;
    if (seek(handle, 0, 1, &pos) == E_BAD_HANDLE) return E_BAD_HANDLE;
    *info = DRIVE_C;  // a file on drive C:
    return E_OK;
  }
  bool device = handle == 0 ? in_tty() : isatty(handle) == 1;
  *info = device ? uint16_t(DEVICE | (handle == 0 ? CONSOLE_IN : CONSOLE_OUT)) : DRIVE_C;
  return E_OK;
}

// ---- Interrupt vectors -------------------------------------------------------------
IntHandler get_vector(uint8_t number) {
  if (number == 0x23 && !g_vectors[0x23]) return default_break;
  return g_vectors[number];
}

void set_vector(uint8_t number, IntHandler handler) { g_vectors[number] = handler; }

namespace machine {

uint32_t break_count() { return uint32_t(g_breaks); }

void restore_terminal() {
  g_want_raw = 0;
  if (g_raw) tcsetattr(0, TCSANOW, &g_saved);
  g_raw = 0;
}

namespace {
bool g_lent_raw = false, g_lent_mode_known = false;
struct termios g_lent_mode;
}  // namespace

void lend_terminal() {
  g_lent_raw = g_raw;
  restore_terminal();
  g_lent_mode_known = in_tty() && tcgetattr(0, &g_lent_mode) == 0;
}

void take_back_terminal() {
  if (g_lent_mode_known) tcsetattr(0, TCSANOW, &g_lent_mode);
  if (g_lent_raw) enter_raw();
}

void install_signals() {
  static bool done = false;
  if (done) return;
  done = true;
  static char altstack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altstack;
  ss.ss_size = sizeof altstack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = on_sigint;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = on_cont;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = on_fatal_signal;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL})
    sigaction(sig, &sa, nullptr);
  // A file-size limit is a full disk: the write that passes it fails.
  signal(SIGXFSZ, SIG_IGN);
  std::atexit([] {
    machine::remove_temporary_files();
    flush_console();
    release_console_input();
    restore_terminal();
  });
}

}  // namespace machine

// ---- Test hooks -------------------------------------------------------------------------
namespace test {

void capture_console(bool on) {
  flush_console();
  g_capture = on;
}

std::string take_output() {
  std::string s;
  s.swap(g_captured);
  return s;
}

void feed_keys(const std::string& keys) {
  g_feeding = true;
  g_feed = keys;
  g_feedpos = 0;
  g_pushback.clear();
  g_keys.clear();
  g_last = -1;
}

void on_keys_exhausted(void (*fn)()) { g_exhausted = fn; }

}  // namespace test
}  // namespace dos

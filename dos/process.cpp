// Programs on the simulated PC: booting a machine from its profile, the
// PSP with its command tail and environment block, EXEC (4B00h) with the
// wait for the child, termination, and where the running executable lies.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "dos/dos.h"
#include "dos/hostpath.h"
#include "dos/machine.h"
#include "dos/testhooks.h"

extern char** environ;

namespace dos {
namespace machine {

namespace {
uint16_t g_psp = 0;
bool g_loader = false;
uint8_t g_child_code = 0;
volatile pid_t g_waited_child = 0;  // the child EXEC is waiting for, 0 when none
int g_child_signal = 0;

constexpr uint32_t LOADER_ENV_MAX = 32 * 1024;
// A child's environment goes to the top of memory, inside the paragraphs
// the interpreter leaves free there, so it must stay small.
constexpr uint32_t CHILD_ENV_MAX = 1024;

// Reads a paragraph number (decimal or 0x...) from the profile.
uint16_t profile_value(const char* var, uint16_t dflt, uint32_t lo, uint32_t hi) {
  const char* v = std::getenv(var);
  if (!v || !*v) return dflt;
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(v, &end, (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) ? 16 : 10);
  if (errno || *end || n < lo || n > hi) {
    std::fprintf(stderr, "simulated PC: %s must be a paragraph number from 0x%X to 0x%X\n", var,
                 unsigned(lo), unsigned(hi));
    std::_Exit(1);
  }
  return uint16_t(n);
}

// Environment strings of a new machine: COMSPEC first (a POSIX shell when
// the host names no command processor), then the host's variables.
std::vector<std::string> host_environment() {
  std::vector<std::string> vars;
  const char* comspec = std::getenv("COMSPEC");
  vars.push_back(std::string("COMSPEC=") + (comspec && *comspec ? comspec : "/bin/sh"));
  for (char** e = environ; *e; e++) {
    if (!std::strncmp(*e, "COMSPEC=", 8)) continue;
    if (!std::strncmp(*e, ARENA_ENV, std::strlen(ARENA_ENV))) continue;
    vars.push_back(*e);
  }
  return vars;
}

// Packs variables (as many as fit in max bytes) into a DOS environment
// block: NUL-terminated strings, an empty one, the word 1, the program name.
std::string env_block(const std::vector<std::string>& vars, const char* program, uint32_t max) {
  std::string tailpart = std::string("\1\0", 2) + program + '\0';
  std::string b;
  for (const std::string& v : vars) {
    if (b.size() + v.size() + 1 + 1 + tailpart.size() > max) break;
    b += v;
    b += '\0';
  }
  b += '\0';
  return b + tailpart;
}

std::vector<std::string> block_variables(uint16_t env) {
  std::vector<std::string> vars;
  const char* p = reinterpret_cast<const char*>(para_ptr(env));
  const uint8_t* mcb = para_ptr(uint16_t(env - 1));
  uint32_t limit = uint32_t(mcb[3] | mcb[4] << 8) * 16, i = 0;
  while (i < limit && p[i]) {
    size_t n = strnlen(p + i, limit - i);
    vars.emplace_back(p + i, n);
    i += uint32_t(n) + 1;
  }
  return vars;
}

uint16_t paras_for(size_t bytes) { return uint16_t((bytes + 15) / 16); }

void write_psp(uint16_t psp, uint16_t env, uint16_t parent, uint16_t end, const uint8_t* tail) {
  uint8_t* p = para_ptr(psp);
  std::memset(p, 0, 256);
  p[0] = 0xCD, p[1] = 0x20;
  p[2] = uint8_t(end), p[3] = uint8_t(end >> 8);
  p[0x16] = uint8_t(parent), p[0x17] = uint8_t(parent >> 8);
  const uint8_t jft[20] = {1, 1, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(p + 0x18, jft, 20);
  p[0x2C] = uint8_t(env), p[0x2D] = uint8_t(env >> 8);
  p[0x32] = 20;
  p[0x50] = 0xCD, p[0x51] = 0x21, p[0x52] = 0xCB;
  std::memset(p + 0x5D, ' ', 11);  // two empty default FCBs
  std::memset(p + 0x6D, ' ', 11);
  uint8_t n = tail[0] > 126 ? 126 : tail[0];
  p[0x80] = n;
  std::memcpy(p + 0x81, tail + 1, n);
  p[0x81 + n] = '\r';
}

// DOS command tail from host arguments: " a b c", at most 126 characters.
std::string tail_from_args(int argc, char** argv) {
  std::string t;
  for (int i = 1; i < argc; i++) t += std::string(" ") + argv[i];
  if (t.size() > 126) t.resize(126);
  return char(t.size()) + t;
}
}  // namespace

void set_current_psp(uint16_t psp) {
  g_psp = psp;
  kernel().current_psp = psp;
}
bool is_loader() { return g_loader; }
void set_loader(bool loader) { g_loader = loader; }

void read_profile(uint16_t* top, uint16_t* psp) {
  // The program needs at least 0x100 paragraphs between its PSP and the top.
  *top = profile_value("VESKAN_PC_TOP", DEFAULT_TOP, PSP_MIN + 0x100, TOP_MAX);
  *psp = profile_value("VESKAN_PC_PSP", DEFAULT_PSP, PSP_MIN, uint32_t(*top) - 0x100);
}

void boot_machine(uint16_t top, uint16_t psp, const uint8_t* tail, const char* program_name) {
  create_arena();
  Kernel& k = kernel();
  std::memcpy(k.magic, "VKDOS01", 8);
  k.first_mcb = FIRST_MCB_PARA;
  k.top = top;
  k.loader_psp = psp;
  // [DOS's block][environment][program: PSP .. top]
  uint32_t room = (uint32_t(psp) - 2 - (FIRST_MCB_PARA + 1)) * 16;
  std::string env = env_block(host_environment(), program_name,
                              room < LOADER_ENV_MAX ? room : LOADER_ENV_MAX);
  uint16_t envparas = paras_for(env.size());
  uint16_t envmcb = uint16_t(psp - 2 - envparas);
  mcb_write(FIRST_MCB_PARA, 'M', OWNER_DOS, uint16_t(envmcb - FIRST_MCB_PARA - 1), "SC");
  mcb_write(envmcb, 'M', psp, envparas, program_name);
  std::memcpy(para_ptr(uint16_t(envmcb + 1)), env.data(), env.size());
  mcb_write(uint16_t(psp - 1), 'Z', psp, uint16_t(top - psp), program_name);
  write_psp(psp, uint16_t(envmcb + 1), psp, top, tail);
  set_current_psp(psp);
  g_loader = true;
}

uint16_t load_child(const char* name, const uint8_t* tail, uint16_t* child_psp) {
  uint16_t parent = g_psp;
  uint16_t parent_env = uint16_t(para_ptr(parent)[0x2C] | para_ptr(parent)[0x2D] << 8);
  std::string env = env_block(block_variables(parent_env), name, CHILD_ENV_MAX);
  uint16_t env_seg = 0, prog = 0, largest = 0;
  // The environment takes the top of memory, so that the program is loaded
  // right after its parent's block.
  uint16_t rc = alloc_block(paras_for(env.size()), 0xFFFF, true, name, &env_seg, &largest);
  if (rc) return rc;
  uint16_t want = largest_free();
  if (want < 0x20 || (rc = alloc_block(want, 0xFFFF, false, name, &prog, &largest))) {
    free_owned(0xFFFF);
    return rc ? rc : uint16_t(E_NO_MEMORY);
  }
  // Both blocks belong to the child from now on.
  para_ptr(uint16_t(env_seg - 1))[1] = uint8_t(prog), para_ptr(uint16_t(env_seg - 1))[2] = uint8_t(prog >> 8);
  para_ptr(uint16_t(prog - 1))[1] = uint8_t(prog), para_ptr(uint16_t(prog - 1))[2] = uint8_t(prog >> 8);
  std::memcpy(para_ptr(env_seg), env.data(), env.size());
  write_psp(prog, env_seg, parent, uint16_t(prog + want), tail);
  set_current_psp(prog);
  *child_psp = prog;
  return E_OK;
}

void await_child_stop() {
  pid_t pid = g_waited_child;
  if (pid <= 0) return;
  // Both ends are left for the waitpid of EXEC (WNOWAIT): it does not
  // look at stops, and reaps the end itself.
  for (int tries = 0; tries < 200; tries++) {  // 2 s at most
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) != 0) return;
    if (info.si_pid == pid) return;
    struct timespec ten_ms{0, 10 * 1000 * 1000};
    nanosleep(&ten_ms, nullptr);
  }
}

}  // namespace machine

using namespace machine;

void boot_loader(int argc, char** argv) {
  uint16_t top, p;
  read_profile(&top, &p);
  boot_machine(top, p, reinterpret_cast<const uint8_t*>(tail_from_args(argc, argv).c_str()), "VKLOAD");
  install_signals();
}

void boot_program(int argc, char** argv) {
  if (attach_inherited_arena() && !std::memcmp(kernel().magic, "VKDOS01", 8) &&
      kernel().current_psp > FIRST_MCB_PARA) {
    g_psp = kernel().current_psp;
  } else {
    // Started alone: a machine of its own, on which no loader ran.
    uint16_t top, p;
    read_profile(&top, &p);
    boot_machine(top, p, reinterpret_cast<const uint8_t*>(tail_from_args(argc, argv).c_str()), "VESKAN");
  }
  g_loader = false;
  install_signals();
}

uint16_t psp() { return g_psp; }
uint16_t top_of_memory() { return kernel().top; }

uint16_t relocation_drill() {
  const char* v = std::getenv("VESKAN_PC_DRILL");
  if (!v || !*v) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long n = std::strtoul(v, &end, (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) ? 16 : 10);
  if (errno || *end || n < 1 || n > 0xFFFF) {
    std::fprintf(stderr, "simulated PC: VESKAN_PC_DRILL must be a count from 1 to 65535, decimal or 0x...\n");
    std::_Exit(1);
  }
  return uint16_t(n);
}

int getenv(const char* name, char* out, int size) {
  uint16_t env = uint16_t(para_ptr(g_psp)[0x2C] | para_ptr(g_psp)[0x2D] << 8);
  size_t n = std::strlen(name);
  for (const std::string& v : block_variables(env)) {
    if (v.size() > n && v[n] == '=' && !v.compare(0, n, name)) {
      std::snprintf(out, size_t(size), "%s", v.c_str() + n + 1);
      return 1;
    }
  }
  return 0;
}

int beside_executable(const char* file, char* out, int size) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 0;
  self[n] = 0;
  char* slash = std::strrchr(self, '/');
  if (slash) slash[1] = 0;
  int len = std::snprintf(out, size_t(size), "%s%s", self, file);
  return len >= 0 && len < size;
}

namespace {
// Host arguments for a DOS command tail. A command processor's "/c" switch
// becomes the POSIX shell's "-c", and the rest of the line is its command.
std::vector<std::string> host_arguments(const std::string& program, const uint8_t* tail) {
  std::string t(reinterpret_cast<const char*>(tail + 1), tail[0]);
  std::vector<std::string> args{program};
  size_t i = t.find_first_not_of(' ');
  if (i != std::string::npos && t.size() >= i + 2 && t[i] == '/' && (t[i + 1] == 'c' || t[i + 1] == 'C') &&
      (t.size() == i + 2 || t[i + 2] == ' ')) {
    args.push_back("-c");
    size_t j = t.find_first_not_of(' ', i + 2);
    args.push_back(j == std::string::npos ? "" : t.substr(j));
    return args;
  }
  while (i != std::string::npos) {
    size_t j = t.find(' ', i);
    args.push_back(t.substr(i, j == std::string::npos ? j : j - i));
    i = j == std::string::npos ? j : t.find_first_not_of(' ', j);
  }
  return args;
}

// Starts the program as a child process and waits for it.
uint16_t run_child(const char* program, const uint8_t* tail) {
  std::string path = host_path(program);
  if (access(path.c_str(), X_OK) != 0) return errno == EACCES ? E_ACCESS_DENIED : E_FILE_NOT_FOUND;
  std::vector<std::string> args = host_arguments(path, tail);
  uint16_t self = g_psp, child = 0;
  bool hand_down = g_loader && arena_fd() >= 0;
  if (hand_down) {
    uint16_t rc = load_child(program, tail, &child);
    if (rc) return rc;
  } else {
    lend_free_blocks();
  }
  struct sigaction ign{}, old_int{}, old_quit{};
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ign, &old_int);
  sigaction(SIGQUIT, &ign, &old_quit);
  // A program that cannot be started after all reports its errno through
  // this pipe, which a successful execv closes.
  int failpipe[2] = {-1, -1};
  if (pipe2(failpipe, O_CLOEXEC) != 0) failpipe[0] = failpipe[1] = -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (failpipe[0] >= 0) ::close(failpipe[0]);
    prctl(PR_SET_PDEATHSIG, SIGHUP);  // a child does not outlive its parent
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);  // ignored only by this program
    if (hand_down) {
      int fd = fcntl(arena_fd(), F_DUPFD, 10);  // the duplicate survives execv
      setenv(ARENA_ENV, std::to_string(fd).c_str(), 1);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    int err = errno;
    if (failpipe[1] >= 0 && ::write(failpipe[1], &err, sizeof err) < 0) {}
    _exit(127);
  }
  if (failpipe[1] >= 0) ::close(failpipe[1]);
  int exec_errno = 0;
  bool exec_failed = false;
  if (pid > 0 && failpipe[0] >= 0) {
    ssize_t n;
    while ((n = ::read(failpipe[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {}
    exec_failed = n == ssize_t(sizeof exec_errno);
  }
  if (failpipe[0] >= 0) ::close(failpipe[0]);
  uint16_t rc = E_OK;
  if (pid < 0) {
    rc = E_NO_MEMORY;
  } else {
    if (exec_failed)
      rc = exec_errno == EACCES ? E_ACCESS_DENIED : exec_errno == ENOENT ? E_FILE_NOT_FOUND : E_BAD_FORMAT;
    int status = 0;
    g_waited_child = pid;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    g_waited_child = 0;
    g_child_code = WIFEXITED(status) ? uint8_t(WEXITSTATUS(status)) : uint8_t(128 + WTERMSIG(status));
    g_child_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (hand_down) free_owned(child);
  set_current_psp(self);
  return rc;
}
}  // namespace

// The command gets the console as the program had it before its raw mode,
// and the program gets it back in its own mode afterwards.
uint16_t exec(const char* program, const uint8_t* tail) {
  flush_console();
  release_console_input();
  lend_terminal();
  uint16_t rc = run_child(program, tail);
  take_back_terminal();
  return rc;
}

uint8_t child_exit_code() { return g_child_code; }

int child_signal() { return g_child_signal; }

const char* signal_name(int sig) {
  const char* name = strsignal(sig);
  return name ? name : "unknown signal";
}

namespace {
void (*g_on_terminate)(uint8_t) = nullptr;
}  // namespace

void test::on_terminate(void (*fn)(uint8_t)) { g_on_terminate = fn; }

void terminate(uint8_t code) {
  if (g_on_terminate) g_on_terminate(code);
  remove_temporary_files();
  flush_console();
  release_console_input();
  restore_terminal();
  std::exit(code);
}

}  // namespace dos

// pty_run: runs a program on a fresh pseudo-terminal as its controlling
// terminal, types the given text once the program shows the prompt, and
// reports how the program ended and whether it left the terminal's modes
// as it found them.
//   pty_run PROMPT TEXT PROGRAM [ARGS...]
// prints "status N" (or "signal N") and "terminal restored" or
// "terminal changed"; its own exit status is 0 unless it could not run.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: pty_run PROMPT TEXT PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* prompt = argv[1];
  const char* text = argv[2];
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return perror("pty"), 2;
  const char* slave_name = ptsname(master);
  int slave = open(slave_name, O_RDWR | O_NOCTTY);
  termios before{};
  if (slave < 0 || tcgetattr(slave, &before) != 0) return perror("slave"), 2;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    close(master);
    execv(argv[3], argv + 3);
    _exit(127);
  }
  // The slave stays open here as well, so its modes outlive the program.
  char screen[1 << 16];
  size_t got = 0;
  bool typed = false;
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, screen + got, sizeof screen - 1 - got);
      if (n > 0) got += size_t(n);
      screen[got] = 0;
      if (got >= sizeof screen - 1) got = 0;
    }
    // The prompt comes before the program puts the terminal in raw mode:
    // text typed in between would be taken in the cooked mode (its
    // carriage return turned into a line feed, which the console ignores).
    termios now{};
    if (!typed && std::strstr(screen, prompt) && tcgetattr(slave, &now) == 0 &&
        !(now.c_lflag & ICANON)) {
      if (write(master, text, std::strlen(text)) < 0) return perror("write"), 2;
      typed = true;
    }
    if (waitpid(pid, &status, WNOHANG) == pid) break;
  }
  termios after{};
  tcgetattr(slave, &after);
  if (WIFEXITED(status))
    std::printf("status %d\n", WEXITSTATUS(status));
  else
    std::printf("signal %d\n", WTERMSIG(status));
  std::printf("terminal %s\n", same_modes(before, after) ? "restored" : "changed");
  return 0;
}

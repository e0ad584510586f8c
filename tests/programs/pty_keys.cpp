// pty_keys: runs a program on a fresh pseudo-terminal as its controlling
// terminal and plays a script of steps at it, as a person at the keyboard
// would: a Ctrl-C typed there reaches the program through the terminal.
//   pty_keys PROGRAM STEP...
// Steps: "wait:TEXT" waits (up to 30 s) until TEXT is on the screen after
// what the previous wait found; "type:TEXT" types TEXT; "pause:MS" waits.
// A wait for the first prompt also waits for the program's raw mode, since
// text typed before it would be taken in the cooked mode. Exit status 0
// when every step was played and the program ended with status 0;
// otherwise the failed step and the end of the screen are printed, status 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_master = -1, g_slave = -1;
pid_t g_pid = -1;
std::string g_screen;  // carriage returns removed
size_t g_seen = 0;

void fail(const std::string& what) {
  std::printf("FAIL: %s\n--- end of the screen:\n%s\n", what.c_str(),
              g_screen.substr(g_screen.size() > 1500 ? g_screen.size() - 1500 : 0).c_str());
  if (g_pid > 0) kill(g_pid, SIGKILL);
  std::exit(1);
}

// Takes what the terminal shows for up to ms milliseconds.
void take_output(int ms) {
  struct pollfd p{g_master, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return;
  char buf[4096];
  ssize_t n = read(g_master, buf, sizeof buf);
  for (ssize_t i = 0; i < n; i++)
    if (buf[i] != '\r') g_screen += buf[i];
}

bool raw_mode() {
  termios now{};
  return tcgetattr(g_slave, &now) == 0 && !(now.c_lflag & ICANON);
}

void wait_for(const std::string& text) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    size_t at = g_screen.find(text, g_seen);
    if (at != std::string::npos && raw_mode()) {
      g_seen = at + text.size();
      return;
    }
    if (std::chrono::steady_clock::now() > until) fail("no \"" + text + "\" on the screen");
    take_output(50);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_keys PROGRAM STEP...\n");
    return 2;
  }
  g_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (g_master < 0 || grantpt(g_master) != 0 || unlockpt(g_master) != 0) {
    std::printf("no pseudo-terminals: nothing to test\n");
    return 0;
  }
  g_slave = open(ptsname(g_master), O_RDWR | O_NOCTTY);
  if (g_slave < 0) return perror("slave"), 2;
  g_pid = fork();
  if (g_pid == 0) {
    setsid();
    ioctl(g_slave, TIOCSCTTY, 0);
    dup2(g_slave, 0);
    dup2(g_slave, 1);
    dup2(g_slave, 2);
    if (g_slave > 2) close(g_slave);
    close(g_master);
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 2; i < argc; i++) {
    std::string step = argv[i];
    if (step.rfind("wait:", 0) == 0) {
      wait_for(step.substr(5));
    } else if (step.rfind("type:", 0) == 0) {
      std::string keys = step.substr(5);
      if (write(g_master, keys.data(), keys.size()) != ssize_t(keys.size())) fail("write to the terminal");
    } else if (step.rfind("pause:", 0) == 0) {
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(step.c_str() + 6));
      while (std::chrono::steady_clock::now() < until) take_output(20);
    } else {
      fail("unknown step " + step);
    }
  }
  int status = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(g_pid, &status, WNOHANG) != g_pid) {
    if (std::chrono::steady_clock::now() > until) fail("the program did not end");
    take_output(50);
  }
  g_pid = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the program ended with status " + std::to_string(status));
  std::printf("PASS\n");
  return 0;
}

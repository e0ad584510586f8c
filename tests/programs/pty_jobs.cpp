// Runs vkload as a job of an interactive shell on a pseudo-terminal, then
// stops it with Ctrl-Z and brings it back with fg (every fourth time after
// a bg), again and again. After each fg the terminal must be in raw mode
// again and the interpreter must answer a typed expression.
//   pty_jobs VKLOAD ROUNDS
// Exit status 0 when every round was answered (or the system has no
// pseudo-terminals); otherwise the round that failed and the end of the
// screen are reported and the status is 1.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int g_master = -1;
pid_t g_shell = -1;
pid_t g_job = -1;  // the job's process group (vkload's)
std::string g_screen;  // everything the terminal showed, carriage returns removed
size_t g_seen = 0;     // where the next expected text is looked for

using Clock = std::chrono::steady_clock;

// Ends the shell and the job and reaps every process they left: this
// program is their subreaper, so veskan comes here when vkload goes first.
void end_all() {
  if (g_job > 0) kill(-g_job, SIGKILL);
  if (g_shell > 0) kill(-g_shell, SIGKILL);
  alarm(10);
  while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {}
}

void fail(const std::string& what) {
  std::printf("FAIL: %s\n--- end of the screen:\n%s\n", what.c_str(),
              g_screen.substr(g_screen.size() > 1500 ? g_screen.size() - 1500 : 0).c_str());
  end_all();
  std::exit(1);
}

void send(const std::string& keys) {
  if (write(g_master, keys.data(), keys.size()) != ssize_t(keys.size())) fail("write to the terminal");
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

// How long a step may take before the round counts as failed: far more
// than a step needs even on a machine busy with other tests.
constexpr int STEP_SECONDS = 30;

bool waited(Clock::time_point start) {
  return Clock::now() - start > std::chrono::seconds(STEP_SECONDS);
}

// Waits until text appears after what was already expected.
void expect(const std::string& text, const std::string& what) {
  auto start = Clock::now();
  for (;;) {
    size_t at = g_screen.find(text, g_seen);
    if (at != std::string::npos) {
      g_seen = at + text.size();
      return;
    }
    if (waited(start)) fail(what + ": no \"" + text + "\" on the screen");
    take_output(50);
  }
}

// Waits until the terminal is in raw mode (no echo, no line editing).
void expect_raw(const std::string& what) {
  auto start = Clock::now();
  for (;;) {
    struct termios t;
    if (tcgetattr(g_master, &t) == 0 && !(t.c_lflag & (ICANON | ECHO))) return;
    if (waited(start)) fail(what + ": the terminal is not in raw mode");
    take_output(10);
  }
}

// Waits until the process is stopped. A job continued in the background
// stops again as soon as it reads the terminal; until then the shell takes
// it for running, and its fg then only hands over the terminal, without the
// SIGCONT after which the job's stop is seen and the terminal is set up again.
void expect_stopped(pid_t pid, const std::string& what) {
  auto start = Clock::now();
  std::string stat_file = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    if (FILE* f = std::fopen(stat_file.c_str(), "r")) {
      char state = 0;
      int got = std::fscanf(f, "%*d (%*[^)]) %c", &state);
      std::fclose(f);
      if (got == 1 && (state == 'T' || state == 't')) return;
    }
    if (waited(start)) fail(what + ": the job did not stop");
    take_output(10);
  }
}

void start_shell() {
  g_master = posix_openpt(O_RDWR | O_NOCTTY);
  if (g_master < 0) {
    std::printf("no pseudo-terminals on this system: skipped\n");
    std::exit(0);
  }
  if (grantpt(g_master) != 0 || unlockpt(g_master) != 0) fail("pseudo-terminal not usable");
  const char* slave = ptsname(g_master);
  g_shell = fork();
  if (g_shell < 0) fail("fork");
  if (g_shell == 0) {
    setsid();
    int fd = open(slave, O_RDWR);
    if (fd < 0) _exit(127);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (fd > 2) close(fd);
    close(g_master);
    setenv("PS1", "jobshell$ ", 1);
    setenv("TERM", "dumb", 1);
    execl("/bin/bash", "bash", "--norc", "--noprofile", "--noediting", "-i", nullptr);
    _exit(127);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pty_jobs VKLOAD ROUNDS\n");
    return 2;
  }
  int rounds = std::atoi(argv[2]);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  start_shell();
  expect("jobshell$ ", "the shell's first prompt");
  send(std::string(argv[1]) + "\r");
  expect("\n->", "the interpreter's first prompt");
  expect_raw("start");
  g_job = tcgetpgrp(g_master);
  if (g_job <= 0 || g_job == g_shell) fail("vkload is not the foreground job");
  for (int i = 1; i <= rounds; i++) {
    std::string round = "round " + std::to_string(i);
    send("\x1a");  // Ctrl-Z
    expect("Stopped", round + ", after Ctrl-Z");
    expect("jobshell$ ", round + ", the shell's prompt after the stop");
    if (i % 4 == 0) {
      // Continued in the background first: the terminal stays the shell's
      // until fg.
      send("bg\r");
      expect("&", round + ", after bg");
      expect("jobshell$ ", round + ", the shell's prompt after bg");
      expect_stopped(g_job, round + ", reading in the background");
      struct termios t;
      if (tcgetattr(g_master, &t) != 0 || !(t.c_lflag & ECHO)) fail(round + ": raw mode in the background");
    }
    send("fg\r");
    expect_raw(round + ", after fg");
    std::string n = std::to_string(1000 + i);
    send("(+ 1000 " + std::to_string(i) + ")\r");
    expect("\n" + n + " ", round + ", the answer after fg");
    expect("->", round + ", the prompt after the answer");
  }
  end_all();
  std::printf("%d rounds of Ctrl-Z and fg answered\n", rounds);
  return 0;
}

// Files by DOS handle (3Ch, 5Bh, 3Dh, 3Eh, 3Fh, 40h, 41h, 42h) and the
// current drive and directory (19h, 0Eh, 47h, 3Bh). Handles are small
// numbers mapped to POSIX descriptors; as on DOS, an open gets the lowest
// free one, so a run may open and close files for ever and gets the same
// numbers every time. Temporary files are deleted on every way out.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include "dos/dos.h"
#include "dos/hostpath.h"
#include "dos/machine.h"

namespace dos {

std::string host_path(const char* dosname) {
  std::string s(dosname);
  if (s.size() >= 2 && s[1] == ':' && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) s.erase(0, 2);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string existing_path(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (!d) return path;
  std::string found = path;
  while (dirent* e = readdir(d)) {
    if (!strcasecmp(e->d_name, base.c_str())) {
      found = (slash == std::string::npos ? "" : dir) + e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

namespace {
constexpr uint16_t FIRST_HANDLE = 5;  // 0-4 are the standard devices
constexpr size_t MAX_OPEN = 64;
// A file that is no regular one (a named pipe, a device) may have no data
// yet: it is opened without waiting (a named pipe's open would wait for a
// writer) and read and written by polling, so that Ctrl-C ends the wait.
struct OpenFile {
  int fd;
  bool polled;
};
std::map<uint16_t, OpenFile> g_open;
constexpr int POLL_MS = 100;

uint16_t dos_error(int e) {
  switch (e) {
    case ENOENT: return E_FILE_NOT_FOUND;
    case ENOTDIR: case ENAMETOOLONG: return E_PATH_NOT_FOUND;
    case EMFILE: case ENFILE: return E_TOO_MANY_OPEN;
    case EEXIST: return E_FILE_EXISTS;
    case EBADF: return E_BAD_HANDLE;
    default: return E_ACCESS_DENIED;
  }
}

int host_fd(uint16_t handle) {
  if (handle <= 2) return handle;
  auto it = g_open.find(handle);
  return it == g_open.end() ? -1 : it->second.fd;
}

bool polled(uint16_t handle) {
  auto it = g_open.find(handle);
  return it != g_open.end() && it->second.polled;
}

// Waits until the file can be read (POLLIN) or written (POLLOUT); false
// when Ctrl-C was pressed meanwhile.
bool await_file(int fd, short events) {
  uint32_t breaks = machine::break_count();
  for (;;) {
    struct pollfd p{fd, events, 0};
    int r = poll(&p, 1, POLL_MS);
    if (r > 0) return true;
    if (machine::break_count() != breaks) return false;
    if (r < 0 && errno != EINTR) return true;  // the transfer itself reports it
  }
}

// The lowest handle no open file holds, 0 when the table is full.
uint16_t free_handle() {
  if (g_open.size() >= MAX_OPEN) return 0;
  uint16_t h = FIRST_HANDLE;
  for (const auto& open_file : g_open) {
    if (open_file.first != h) break;
    h++;
  }
  return h;
}

// ---- Temporary files ------------------------------------------------------
// Files a program creates as temporary ones (an image being written, the
// swap file, a datum's text) are deleted when it ends, however it ends,
// unless they were renamed or deleted before. The paths are absolute, and
// fixed-size, so that a signal handler can delete them.
constexpr int MAX_TEMPORARY = 8;
struct Temporary {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
Temporary g_temporary[MAX_TEMPORARY];

// path made absolute into out; false when it does not fit.
bool absolute_path(const std::string& path, char* out) {
  char cwd[PATH_MAX];
  if (path.empty()) return false;
  if (path[0] == '/') {
    if (path.size() >= PATH_MAX) return false;
    std::strcpy(out, path.c_str());
    return true;
  }
  if (!getcwd(cwd, sizeof cwd)) return false;
  size_t n = std::strlen(cwd);
  if (n + 1 + path.size() >= PATH_MAX) return false;
  std::memcpy(out, cwd, n);
  out[n] = '/';
  std::strcpy(out + n + 1, path.c_str());
  return true;
}

// Keeps path to be deleted on the way out; false when it cannot be kept.
bool keep_temporary(const std::string& path) {
  for (Temporary& t : g_temporary) {
    if (t.used) continue;
    if (!absolute_path(path, t.path)) return false;
    t.used = 1;
    return true;
  }
  return false;
}

void forget_temporary(const std::string& path) {
  char abs[PATH_MAX];
  if (!absolute_path(path, abs)) return;
  for (Temporary& t : g_temporary)
    if (t.used && !std::strcmp(t.path, abs)) t.used = 0;
}

uint16_t new_handle(int fd, uint16_t handle) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return E_ACCESS_DENIED;  // a directory is not a file
  }
  bool regular = S_ISREG(st.st_mode);
  if (regular) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  g_open[handle] = OpenFile{fd, !regular};
  return E_OK;
}

// The host file is opened (or created) only once a handle is free for it,
// and a temporary one only once it can be deleted on the way out.
uint16_t open_host(const std::string& path, int flags, uint16_t* handle, Lifetime life) {
  uint16_t h = free_handle();
  if (h == 0) return E_TOO_MANY_OPEN;
  bool temporary = life == Lifetime::TEMPORARY;
  if (temporary && !keep_temporary(path)) return E_TOO_MANY_OPEN;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  uint16_t err = fd < 0 ? dos_error(errno) : new_handle(fd, h);
  if (err != E_OK) {
    // Not created here after all (or not ours to delete): nothing to delete.
    if (temporary) forget_temporary(path);
    return err;
  }
  *handle = h;
  return E_OK;
}
}  // namespace

namespace machine {
void remove_temporary_files() {
  for (Temporary& t : g_temporary) {
    if (!t.used) continue;
    ::unlink(t.path);
    t.used = 0;
  }
}
}  // namespace machine

uint16_t create(const char* name, uint16_t* handle, Lifetime life) {
  return open_host(existing_path(host_path(name)), O_RDWR | O_CREAT | O_TRUNC, handle, life);
}

uint16_t create_new(const char* name, uint16_t* handle, Lifetime life) {
  std::string path = host_path(name);
  if (existing_path(path) != path) return E_FILE_EXISTS;
  return open_host(path, O_RDWR | O_CREAT | O_EXCL, handle, life);
}

uint16_t open(const char* name, uint8_t access, uint16_t* handle) {
  static const int modes[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  if ((access & 7) > 2) return E_INVALID_ACCESS;
  return open_host(existing_path(host_path(name)), modes[access & 7], handle, Lifetime::KEPT);
}

uint16_t rename(const char* from, const char* to) {
  std::string src = existing_path(host_path(from)), dst = existing_path(host_path(to));
  if (::rename(src.c_str(), dst.c_str()) != 0) return dos_error(errno);
  forget_temporary(src);  // kept under its new name
  return E_OK;
}

uint16_t close(uint16_t handle) {
  auto it = g_open.find(handle);
  if (it == g_open.end()) return E_BAD_HANDLE;
  ::close(it->second.fd);
  g_open.erase(it);
  return E_OK;
}

uint16_t read(uint16_t handle, void* buf, uint16_t n, uint16_t* got) {
  *got = 0;
  int fd = host_fd(handle);
  if (fd < 0) return E_BAD_HANDLE;
  if (handle == 0) release_console_input();  // keep the order of console input
  bool wait = polled(handle);
  ssize_t r;
  for (;;) {
    if (wait && !await_file(fd, POLLIN)) return E_ACCESS_DENIED;  // given up by Ctrl-C
    r = ::read(fd, buf, n);
    if (r < 0 && (errno == EINTR || (wait && errno == EAGAIN))) continue;
    break;
  }
  if (r < 0) return dos_error(errno);
  *got = uint16_t(r);
  return E_OK;
}

uint16_t write(uint16_t handle, const void* buf, uint16_t n, uint16_t* put) {
  *put = 0;
  int fd = host_fd(handle);
  if (fd < 0) return E_BAD_HANDLE;
  if (handle == 1) flush_console();  // keep the order of console output
  const char* p = static_cast<const char*>(buf);
  uint16_t done = 0;
  bool wait = polled(handle);
  while (done < n) {
    ssize_t r = ::write(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && wait && errno == EAGAIN && await_file(fd, POLLOUT)) continue;
    if (r < 0) {
      *put = done;
      return done ? uint16_t(E_OK) : dos_error(errno);
    }
    done = uint16_t(done + r);
  }
  *put = done;
  return E_OK;
}

uint16_t unlink(const char* name) {
  std::string path = existing_path(host_path(name));
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return E_ACCESS_DENIED;
  if (::unlink(path.c_str()) != 0) return dos_error(errno);
  forget_temporary(path);
  return E_OK;
}

uint16_t seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t* pos) {
  static const int modes[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  int fd = host_fd(handle);
  if (fd < 0) return E_BAD_HANDLE;
  if (whence > 2) return E_INVALID_FUNCTION;
  if (handle == 0) release_console_input();
  off_t r = lseek(fd, offset, modes[whence]);
  if (r < 0) return errno == EINVAL ? uint16_t(E_INVALID_FUNCTION) : dos_error(errno);
  if (pos) *pos = uint32_t(r);
  return E_OK;
}

// The simulated PC has drives A: to C:; the host's file system is C:.
constexpr uint8_t DRIVE_C = 2, NDRIVES = 3;

uint8_t get_drive() { return DRIVE_C; }

uint8_t select_drive(uint8_t) { return NDRIVES; }

uint16_t get_cwd(uint8_t drive, char* buf64) {
  buf64[0] = 0;
  if (drive != 0 && drive != DRIVE_C + 1) return E_INVALID_DRIVE;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return E_PATH_NOT_FOUND;
  const char* p = cwd[0] == '/' ? cwd + 1 : cwd;
  // A directory too long for DOS's 64 bytes is named through the process's
  // own link to it, so that changing back to what was read still works.
  if (std::strlen(p) > 63) p = "proc/self/cwd";
  int i = 0;
  for (; p[i]; i++) buf64[i] = p[i] == '/' ? '\\' : p[i];
  buf64[i] = 0;
  return E_OK;
}

uint16_t chdir(const char* path) {
  std::string p = host_path(path);
  if (p.empty()) return E_PATH_NOT_FOUND;
  return ::chdir(p.c_str()) == 0 ? E_OK : E_PATH_NOT_FOUND;
}

}  // namespace dos

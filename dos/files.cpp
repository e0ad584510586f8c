// Files by DOS handle (3Ch, 5Bh, 3Dh, 3Eh, 3Fh, 40h, 41h, 42h) and the
// current drive and directory (19h, 0Eh, 47h, 3Bh). Handles are small
// numbers mapped to POSIX descriptors, never reused within a run, so a stale
// handle never reaches a file opened later. Each run starts numbering at a
// different place, so that handles an image carries from an earlier run
// (dead there) are unlikely to name a file of the new run.
#include <cerrno>
#include <ctime>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include "dos/dos.h"
#include "dos/hostpath.h"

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
std::map<uint16_t, int> g_open;
uint32_t g_next = 0;

uint32_t first_handle() {
  uint32_t mix = uint32_t(getpid()) * 2654435761u ^ uint32_t(time(nullptr)) * 40503u;
  return FIRST_HANDLE + mix % 4096;
}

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
  return it == g_open.end() ? -1 : it->second;
}

uint16_t new_handle(int fd, uint16_t* handle) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return E_ACCESS_DENIED;  // a directory is not a file
  }
  if (g_open.size() >= MAX_OPEN || g_next >= NO_HANDLE) {
    ::close(fd);
    return E_TOO_MANY_OPEN;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (g_next == 0) g_next = first_handle();
  *handle = uint16_t(g_next++);
  g_open[*handle] = fd;
  return E_OK;
}

uint16_t open_host(const std::string& path, int flags, uint16_t* handle) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return dos_error(errno);
  return new_handle(fd, handle);
}
}  // namespace

uint16_t create(const char* name, uint16_t* handle) {
  return open_host(existing_path(host_path(name)), O_RDWR | O_CREAT | O_TRUNC, handle);
}

uint16_t create_new(const char* name, uint16_t* handle) {
  std::string path = host_path(name);
  if (existing_path(path) != path) return E_FILE_EXISTS;
  return open_host(path, O_RDWR | O_CREAT | O_EXCL, handle);
}

uint16_t open(const char* name, uint8_t access, uint16_t* handle) {
  static const int modes[3] = {O_RDONLY, O_WRONLY, O_RDWR};
  if ((access & 7) > 2) return E_INVALID_ACCESS;
  return open_host(existing_path(host_path(name)), modes[access & 7], handle);
}

uint16_t rename(const char* from, const char* to) {
  std::string src = existing_path(host_path(from)), dst = existing_path(host_path(to));
  if (::rename(src.c_str(), dst.c_str()) != 0) return dos_error(errno);
  return E_OK;
}

uint16_t close(uint16_t handle) {
  auto it = g_open.find(handle);
  if (it == g_open.end()) return E_BAD_HANDLE;
  ::close(it->second);
  g_open.erase(it);
  return E_OK;
}

uint16_t read(uint16_t handle, void* buf, uint16_t n, uint16_t* got) {
  *got = 0;
  int fd = host_fd(handle);
  if (fd < 0) return E_BAD_HANDLE;
  if (handle == 0) release_console_input();  // keep the order of console input
  ssize_t r;
  do r = ::read(fd, buf, n); while (r < 0 && errno == EINTR);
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
  while (done < n) {
    ssize_t r = ::write(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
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
  return ::unlink(path.c_str()) == 0 ? uint16_t(E_OK) : dos_error(errno);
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

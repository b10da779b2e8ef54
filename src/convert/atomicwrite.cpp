#include "convert/atomicwrite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "convert/file.h"

namespace {

// The longest last component a temporary name starts from, so that the random suffix still fits
// in a name of 255 bytes when the target's own name is that long.
constexpr std::size_t longestbase = 255 - 7;

std::string tempname(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base + std::min(target.size() - base, longestbase)) + ".XXXXXX";
}

// The process's umask, read from /proc where the kernel shows it: setting and restoring it would
// let a file created meanwhile by another thread get the wrong permissions.
mode_t currentumask() {
  if (File status{std::fopen("/proc/self/status", "r")}) {
    char line[256];
    unsigned mask = 0;
    while (std::fgets(line, sizeof line, status.get()))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t plainmode() {
  return 0666 & ~currentumask();
}

// Writes every byte, taking short writes and interruptions as they come; returns the errno that
// stopped it, or 0.
int writeall(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // no progress and no reason: never loop on it
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::string atomicwrite(const std::string& target, std::span<const std::uint8_t> bytes) {
  std::string temp = tempname(target);
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  int err = fchmod(fd, plainmode()) != 0 ? errno : 0;
  if (!err) err = writeall(fd, bytes);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (!err && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (!err) return {};
  unlink(temp.c_str());
  return std::strerror(err);
}

Memstream::Memstream() : f_(open_memstream(&data_, &size_)) {}

Memstream::~Memstream() {
  if (f_) std::fclose(f_);
  std::free(data_);
}

std::string Memstream::save(const std::string& target) {
  if (!f_ || std::fflush(f_) != 0 || std::ferror(f_)) return std::strerror(ENOMEM);
  return atomicwrite(target, {reinterpret_cast<const std::uint8_t*>(data_), size_});
}

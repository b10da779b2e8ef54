// Writing a whole file so that it is either all there or not changed at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

// Puts `bytes` in the file `target`, replacing any earlier file only once every byte is on the
// disk. The bytes go to a new file beside the target (so the rename stays on one file system),
// which gets the permissions an ordinary create would give (0666 less the umask), is synced and
// closed, and is then renamed over the target. Returns an empty string on success, else the
// reason in one line (strerror's words); the temporary file is then gone and an earlier
// `target` is as it was. Safe to call from several threads at once.
std::string atomicwrite(const std::string& target, std::span<const std::uint8_t> bytes);

// A stream that keeps what is written to it in memory, for writers that print their file to a
// FILE*: they build the whole file in one and then save it with atomicwrite.
class Memstream {
 public:
  Memstream();
  ~Memstream();
  Memstream(const Memstream&) = delete;
  Memstream& operator=(const Memstream&) = delete;
  // Null when there was no memory for the stream; writes that fail for want of memory leave
  // the stream in error, which save reports.
  std::FILE* get() const { return f_; }
  // atomicwrite of everything written so far; its reason, or the memory's, when that fails.
  std::string save(const std::string& target);

 private:
  std::FILE* f_ = nullptr;
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// What the fuzz targets share: a private folder to put inputs in as files, since the readers
// open files by name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzkit {

// A folder of this process's own, in which the runs put their inputs as files. Memory-backed
// where the machine has it: every run writes its input and a save syncs its file, which a disk
// would make the slowest part of a run. The folder goes when the fuzzer exits.
struct Folder {
  std::string path =
      access("/dev/shm", W_OK) == 0 ? "/dev/shm/vexorin-fuzz-XXXXXX" : "/tmp/vexorin-fuzz-XXXXXX";
  Folder() {
    if (!mkdtemp(path.data())) std::abort();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// For the length of one run the current directory is the folder, so that bare names (ti92.dat,
// the bitmap) resolve inside it; afterwards it is the fuzzer's again, whose corpus and artifact
// paths may be relative.
class Inside {
 public:
  Inside() : back_(open(".", O_RDONLY | O_DIRECTORY)) {
    static const Folder dir;
    if (back_ < 0 || chdir(dir.path.c_str()) != 0) std::abort();
  }
  ~Inside() {
    if (fchdir(back_) != 0) std::abort();
    close(back_);
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  int back_;
};

inline void put(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// A whole .92i: B + 95 bytes, the size field and data length saying so, and the checksum the
// low 16 bits of the bytes from the data length to the tag.
inline bool whole(const std::string& f) {
  if (f.size() < 95) return false;
  const auto u = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(f[at]));
  };
  const std::size_t b = f.size() - 95;
  if ((u(76) | u(77) << 8) != (f.size() & 0xFFFF) || (u(86) << 8 | u(87)) != ((b + 5) & 0xFFFF))
    return false;
  unsigned sum = 0;
  for (std::size_t i = 86; i < f.size() - 2; ++i) sum += u(i);
  return u(f.size() - 3) == 0xDF && (sum & 0xFFFF) == (u(f.size() - 2) | u(f.size() - 1) << 8);
}

inline std::string slurp(const char* name) {
  std::string s;
  if (std::FILE* f = std::fopen(name, "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace fuzzkit

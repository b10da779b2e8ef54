// What the fuzz targets share: a private folder to put inputs in as files, since the readers
// open files by name.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzkit {

// A folder of this process's own, made once; the current directory moves there so that bare
// file names (ti92.dat, the bitmap) resolve inside it.
inline const std::string& folder() {
  static const std::string dir = [] {
    std::string pattern = "/tmp/vexorin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  return dir;
}

inline void put(const char* name, const std::uint8_t* data, std::size_t size) {
  folder();
  std::FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace fuzzkit

// The whole program through the stream backend, over a random bitmap and a random script of keys
// and typed lines. The input is: one set-up byte, two bytes giving the bitmap's length, the
// bitmap (saved as a.bmp, so a typed "a" opens it), then the script, which the stream backend
// reads as its standard input.
//
// The set-up byte picks the template (bits 0-1: the shipped head, exactly 64 bytes, empty, 63
// bytes) and a cap on memory blocks (bits 2-3: none, none at all, 100 bytes, one byte short of
// the largest raster), so that the failed save and every failed allocation are reached too.
//
// After each run the folder must hold the bitmap, the template and at most a.92i and A.92i, and
// each must be whole: its size field, data length and checksum agree with its bytes.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzzkit.h"
#include "platform/pc.h"
#include "program/vexorin.h"

namespace {

// The head of a TI-92 single-variable file, as the program ships it.
std::string head() {
  std::string h = std::string("**TI92**\x01\x00main", 14) + std::string(4 + 40, '\0');
  return h + std::string("\x01\x00\x52\x00\x00\x00", 6) + std::string(12, '\0');
}

void template_(int kind) {
  static const std::string h = head();
  const std::size_t sizes[] = {h.size(), 64, 0, 63};
  fuzzkit::put("ti92.dat", reinterpret_cast<const std::uint8_t*>(h.data()), sizes[kind]);
}

// A small background in place of the shipped 320 x 200 one, which would make drawing it the
// bulk of every run.
void library() {
  std::string lib =
      std::string("G\0", 2) + std::string(42, '\0') + std::string("\x10\0\x08\0\xFF", 5);
  for (int i = 0; i < 16 * 8; ++i) lib.push_back(static_cast<char>(i % 3 == 0 ? 255 : i));
  fuzzkit::put("vexorin.tpk", reinterpret_cast<const std::uint8_t*>(lib.data()), lib.size());
}

std::optional<std::size_t> cap(int kind) {
  const std::optional<std::size_t> caps[] = {std::nullopt, 0, 100, 240 * 102 - 1};
  return caps[kind];
}

void checkfolder() {
  DIR* d = opendir(".");
  if (!d) std::abort();
  while (const dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || n == "a.bmp" || n == "ti92.dat" || n == "vexorin.tpk") continue;
    // A typed "A" opens a.bmp, as DOS would, and saves A.92i.
    if ((n != "a.92i" && n != "A.92i") || !fuzzkit::whole(fuzzkit::slurp(n.c_str()))) {
      std::fprintf(stderr, "a stray or broken file: %s\n", n.c_str());
      __builtin_trap();
    }
  }
  closedir(d);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The program's console lines would drown the fuzzer's own report, which goes to stderr.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const fuzzkit::Inside here;
  const int setup = data[0];
  std::size_t n = static_cast<std::size_t>(data[1] | data[2] << 8);
  data += 3;
  size -= 3;
  if (n > size) n = size;
  template_(setup & 3);
  library();
  fuzzkit::put("a.bmp", data, n);
  std::remove("a.92i");
  std::remove("A.92i");
  // fmemopen wants a buffer of its own to point at, even for an empty script.
  std::vector<char> script(data + n, data + size);
  script.push_back('\0');
  std::FILE* keys = fmemopen(script.data(), script.size() - 1, "r");
  if (!keys) std::abort();
  std::FILE* const console = stdin;
  stdin = keys;
  pc::reset();
  pc::limitmemory(cap(setup >> 2 & 3));
  pc::attach(pc::streambackend());
  (void)vexorin();
  pc::detach();
  pc::limitmemory(std::nullopt);
  stdin = console;
  std::fclose(keys);
  checkfolder();
  return 0;
}

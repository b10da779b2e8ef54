// One conversion cycle of the largest picture (238 x 102) and one save, each beside the floor of
// reading the same bitmap's bytes into memory, so that the ratios come from one run.
//   build/bench/vexorin-bench --benchmark_filter=Convert
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "program/readbmp.h"
#include "program/save92i.h"
#include "testkit/testkit.h"

namespace {

// A classic 24-bit bitmap whose channels vary across the picture, so the vote goes both ways.
std::string classic(int w, int h) {
  testkit::Picture p(w, h);
  for (int y = 0; y < h; ++y)  // y counted from the bottom row, as the file stores it
    for (int x = 0; x < w; ++x)
      p.at(x, h - 1 - y) = {std::uint8_t((x ^ y) & 0xFF), std::uint8_t(y * 255 / h),
                            std::uint8_t(x * 255 / w)};
  return testkit::bmp24(p);
}

// A folder of its own holding big.bmp; the saves land beside it.
struct Workdir {
  Workdir() {
    char pattern[] = "/tmp/vexorin-bench-XXXXXX";
    dir = mkdtemp(pattern);
    const std::string bytes = classic(maxwidth, maxheight);
    std::FILE* f = std::fopen((dir + "/big.bmp").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    name = dir + "/big.bmp";
  }
  ~Workdir() { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
  std::string name;
};

Workdir& work() {
  static Workdir w;
  return w;
}

void Convert_floor_readbytes(benchmark::State& state) {
  std::vector<char> bytes(1 << 17);  // room for the whole 73 KB file
  for (auto _ : state) {
    std::FILE* f = std::fopen(work().name.c_str(), "rb");
    const std::size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(Convert_floor_readbytes);

// What the driver does for every key press: convert, then close the bitmap and drop the raster.
void Convert_readbmp_cycle(benchmark::State& state) {
  std::int16_t sense = 170;
  for (auto _ : state) {
    File file;
    Raster r;
    std::uint16_t checksum = 0;
    std::string why;
    if (readbmp(work().name.c_str(), sense, 0, file, r, checksum, why) != Readresult::ok)
      state.SkipWithError("readbmp failed");
    benchmark::DoNotOptimize(r.dan.get());
    sense = static_cast<std::int16_t>(sense == 170 ? 171 : 170);
  }
}
BENCHMARK(Convert_readbmp_cycle);

void Convert_save92i(benchmark::State& state) {
  File file;
  Raster r;
  std::uint16_t seed = 0;
  std::string why;
  if (readbmp(work().name.c_str(), 170, 0, file, r, seed, why) != Readresult::ok) {
    state.SkipWithError("readbmp failed");
    return;
  }
  file.reset();
  char filename[80];
  std::snprintf(filename, sizeof filename, "%s", work().name.c_str());
  for (auto _ : state) {
    std::uint16_t checksum = seed;
    if (!save92i(filename, r, checksum).empty()) state.SkipWithError("save92i failed");
  }
}
BENCHMARK(Convert_save92i);

}  // namespace

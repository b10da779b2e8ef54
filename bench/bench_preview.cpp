// Composing one preview of the largest raster, against the least that any composition of a
// 64000-byte frame costs: three whole-frame memory copies (clear, background, display).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/pc.h"
#include "program/screens.h"

namespace {

// The largest raster a TI-92 picture takes, 238 x 102 with its 2 pad columns, half of it dark
// in a checkerboard so that the dark test is not predictable.
Raster largest() {
  Raster r;
  r.xres = maxwidth;
  r.yres = maxheight;
  r.xtrabits = 2;
  const int stride = r.xres + r.xtrabits;
  r.dan = std::make_unique<std::uint8_t[]>(std::size_t(stride) * r.yres);
  for (int y = 0; y < r.yres; ++y)
    for (int x = 0; x < r.xres; ++x) r.dan[y * stride + x] = (x + y) % 2;
  return r;
}

void Preview(benchmark::State& state) {
  Image screen;
  if (screen.gen(pc::datafile("vexorin.tpk").c_str(), 0) != loaded) {
    state.SkipWithError("vexorin.tpk not found; build the data first");
    return;
  }
  Vscreen v;
  const Raster r = largest();
  for (auto _ : state) {
    showpreview(v, screen, r);
    benchmark::DoNotOptimize(pc::vram());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Preview);

void ThreeFrameCopies(benchmark::State& state) {
  std::vector<std::uint8_t> a(pc::framesize, 15), b(pc::framesize, 7), c(pc::framesize);
  for (auto _ : state) {
    std::memcpy(c.data(), a.data(), pc::framesize);
    std::memcpy(c.data(), b.data(), pc::framesize);
    std::memcpy(pc::vram(), c.data(), pc::framesize);
    benchmark::DoNotOptimize(pc::vram());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ThreeFrameCopies);

}  // namespace

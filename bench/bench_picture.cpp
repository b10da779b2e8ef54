// Reading a 12-megapixel JPEG as a phone takes it, whole and scaled while decoding for the
// calculator's box (DCT scaling to the smallest size at least twice the box): the part of a
// conversion that the picture's size decides.
//   build/bench/vexorin-bench --benchmark_filter=Readjpeg
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture.h"
#include "testkit/formats.h"

namespace {

// 4000 × 3000: smooth gradients under a fine texture, so that the file is of a photo's size
// (a few megabytes at quality 90) rather than a flat picture's.
const std::string& photo() {
  static const std::string bytes = [] {
    constexpr int w = 4000, h = 3000;
    std::vector<std::uint8_t> s(std::size_t(w) * h * 3);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      const std::size_t p = i / 3;
      const int x = int(p % w), y = int(p / w);
      const int base = i % 3 == 0   ? x * 255 / w
                       : i % 3 == 1 ? y * 255 / h
                                    : (x + y) * 127 / (w + h);
      s[i] = std::uint8_t(std::clamp(base + int(noise >> 28) - 8, 0, 255));
    }
    return testkit::jpeg(w, h, s, {.quality = 90});
  }();
  return bytes;
}

void read(benchmark::State& state, const convert::Readoptions& options) {
  const std::string& b = photo();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(b.data()),
                                            b.size());
  for (auto _ : state) {
    const convert::Pictureread r = convert::readpicture(bytes, options);
    if (!r) state.SkipWithError(r.error.c_str());
    benchmark::DoNotOptimize(r.picture.rgba.data());
  }
  state.counters["bytes"] = double(b.size());
}

void Readjpeg_whole(benchmark::State& state) {
  read(state, {});
}
void Readjpeg_box(benchmark::State& state) {
  read(state, {.boxwidth = 238, .boxheight = 102});
}

BENCHMARK(Readjpeg_whole)->Unit(benchmark::kMillisecond);
BENCHMARK(Readjpeg_box)->Unit(benchmark::kMillisecond);

}  // namespace

// One redraw of the terminal display, with the bytes it writes: the whole frame 1:1 in half-block
// cells (TerminalRedraw, also reduced to two smaller sizes), and on the usual terminal sizes the
// preview's window in quadrant blocks (200 x 60), in braille (120 x 40) or reduced (80 x 24)
// with the words around it (TerminalFocus). Run it beside Preview (bench_preview.cpp), the cost
// of composing the frame that it shows:
//   vexorin-bench --benchmark_filter='^Preview$|Terminal'
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/pc.h"
#include "platform/terminal.h"
#include "program/screens.h"

namespace {

// A preview as a user sees it: the background picture with the largest raster over it, dark in
// a soft blob above and in a fixed grain below, so that runs of one colour and changes on every
// cell both occur.
bool composepreview() {
  Image screen;
  if (screen.gen(pc::datafile("vexorin.tpk").c_str(), 0) != loaded) return false;
  Raster r;
  r.xres = maxwidth;
  r.yres = maxheight;
  r.xtrabits = 2;
  const int stride = r.xres + r.xtrabits;
  r.dan = std::make_unique<std::uint8_t[]>(std::size_t(stride) * r.yres);
  for (int y = 0; y < r.yres; ++y) {
    for (int x = 0; x < r.xres; ++x) {
      const int dx = x - 120, dy = y - 70;
      const std::uint32_t h = (std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u) >> 13;
      r.dan[y * stride + x] = y < 51 ? (h * 1274126177u) >> 31 : dx * dx + dy * dy * 4 < 1600;
    }
  }
  Vscreen v;
  showpreview(v, screen, r);
  return true;
}

void TerminalRedraw(benchmark::State& state) {
  if (!composepreview()) {
    state.SkipWithError("vexorin.tpk not found; build the data first");
    return;
  }
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const pc::Fit fit = pc::fitframe(cols, rows);
    const std::string out = pc::encodeframe(pc::downsample(pc::vram(), fit), fit, cols, rows, "");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/cell"] = static_cast<double>(bytes) / (cols * rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(TerminalRedraw)->Args({330, 110})->Args({160, 50})->Args({80, 24});

void TerminalFocus(benchmark::State& state) {
  if (!composepreview()) {
    state.SkipWithError("vexorin.tpk not found; build the data first");
    return;
  }
  const int cols = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  const pc::Focus window{windowleft, windowtop, maxwidth, maxheight, "VEXORIN", "[L] NEW FILE"};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string out = pc::encodefocus(pc::vram(), window, cols, rows, "");
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["bytes/cell"] = static_cast<double>(bytes) / (cols * rows);
}
BENCHMARK(TerminalFocus)->Args({200, 60})->Args({120, 40})->Args({80, 24});

}  // namespace

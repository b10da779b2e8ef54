// From a key to the window showing the new preview of the largest bitmap, side by side with what
// the program itself spends on that frame (reading the bitmap again and composing the preview)
// and with what the window spends on showing a frame. The goal: the new preview on screen within
// one 60 Hz frame (16.7 ms) of the key. Needs a display: run under Xvfb where there is none,
//   xvfb-run -s '-screen 0 1400x900x24' build/bench/vexorin-bench --benchmark_filter=Window
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "benchwindow.h"
#include "platform/pc.h"
#include "program/readbmp.h"
#include "program/screens.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// The largest bitmap a TI-92 picture takes, 238 x 102 in 24 bits, with rows of greys around the
// threshold so that each step of it changes the picture.
fs::path largestbitmap() {
  const int w = maxwidth, h = maxheight;
  testkit::Picture pic(w, h);
  for (int y = 0; y < h; ++y)  // y counted from the bottom row
    for (int x = 0; x < w; ++x) {
      const auto grey = std::uint8_t(150 + (x * 7 + y * 3) % 40);
      pic.at(x, h - 1 - y) = {grey, grey, grey};
    }
  const std::string b = testkit::bmp24(pic);
  fs::path p = fs::temp_directory_path() / "vexorin-bench-largest.bmp";
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (f) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
  return p;
}

// What the program does between the key and the next wait: read the bitmap again at the new
// threshold and compose the preview into display memory.
struct Program {
  Image screen;
  Vscreen v;
  std::string name = largestbitmap().string();
  std::int16_t sense = 170;

  bool step(std::string& why) {
    File file;
    Raster r;
    std::uint16_t checksum = 0;
    sense = static_cast<std::int16_t>(sense == 150 ? 190 : sense - 1);
    if (readbmp(name.c_str(), sense, 0, file, r, checksum, why) != Readresult::ok) return false;
    showpreview(v, screen, r);
    return true;
  }
};

// Each iteration: the key arrives, the window shows the frame the previous key made, the program
// makes the next one. In a steady run that is the time from a key to its frame on screen.
void WindowKeyToFrame(benchmark::State& state) {
  Program p;
  p.screen.gen(pc::datafile("vexorin.tpk").c_str(), 0);
  if (!benchwindow::open(state)) return;
  std::string why;
  for (auto _ : state) {
    benchwindow::push('-');
    benchmark::DoNotOptimize(pc::getkey());
    if (!p.step(why)) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  pc::detach();
}
BENCHMARK(WindowKeyToFrame)->Unit(benchmark::kMillisecond);

// The window's share alone: showing display memory while it takes a key.
void WindowPresent(benchmark::State& state) {
  Program p;
  p.screen.gen(pc::datafile("vexorin.tpk").c_str(), 0);
  if (!benchwindow::open(state)) return;
  std::string why;
  p.step(why);
  for (auto _ : state) {
    benchwindow::push('-');
    benchmark::DoNotOptimize(pc::getkey());
  }
  pc::detach();
}
BENCHMARK(WindowPresent)->Unit(benchmark::kMillisecond);

// The program's share alone: the frame's compose cost, with no window.
void ConvertAndCompose(benchmark::State& state) {
  Program p;
  p.screen.gen(pc::datafile("vexorin.tpk").c_str(), 0);
  std::string why;
  for (auto _ : state) {
    if (!p.step(why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    benchmark::DoNotOptimize(pc::vram());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(ConvertAndCompose)->Unit(benchmark::kMillisecond);

}  // namespace

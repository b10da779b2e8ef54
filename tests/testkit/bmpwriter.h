// Bitmaps of every variant the conversion reads, written from a Picture: fixtures for the
// reader's tests and seeds for its fuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace testkit {

// The information header a bitmap is written with; the value is its size in bytes.
enum class Bmpheader : std::uint32_t { core = 12, info = 40, os2 = 64, v4 = 108, v5 = 124 };

struct Bmpformat {
  int bits = 24;  // 1, 4 or 8 with a colour table; 16, 24 or 32 direct colour
  Bmpheader header = Bmpheader::info;
  bool topdown = false;  // rows stored top row first, with a negative height
  bool rle = false;      // RLE8 at 8 bits, RLE4 at 4 bits
  bool deltas = false;   // RLE: pixels of table entry 0 left unset by deltas and early ends
  std::array<std::uint32_t, 3> masks{};  // 16 and 32 bits: red, green, blue bit fields; all 0
                                         // writes plain 5-5-5 or 8-8-8
  std::uint32_t alpha = 0;  // with masks: the alpha mask, a V4/V5 field or, after a 40-byte
                            // header, the fourth mask of alpha bit fields
  std::uint32_t gap = 0;    // bytes between the colour table and the pixel data
  bool padded = false;      // RLE: every row coded to the end of its padding, with entry 0
};

// `p` as a bitmap of format `f`; with the default format, the classic 24-bit file. At 1, 4 and
// 8 bits the colour table holds the picture's distinct colours in the order they first appear,
// top row first, left to right; throws std::invalid_argument when the depth cannot index them.
std::string bmp(const Picture& p, const Bmpformat& f = {});

// A bitmap's pixels as the converter's entry point reads them, from memory as the converter
// does: 8-bit RGBA, the top row first.
struct Rgba {
  std::string why;  // empty when read
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
Rgba readrgba(const std::string& bytes, std::size_t maxpixels = std::size_t{1} << 24);

// Writes `value` low byte first over `size` bytes at `at`: for files whose header lies.
void poke(std::string& bytes, std::size_t at, std::uint32_t value, int size);

}  // namespace testkit

// The palette that the VGA BIOS loads with mode 13h. Its values are 6-bit DAC levels; they are
// built here from the three groups the BIOS table is made of and scaled to 8 bits.
#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace pc {
namespace {

using Level = std::uint8_t;  // a 6-bit DAC level, 0..63

constexpr Rgb scale(Level r, Level g, Level b) {
  auto up = [](Level v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); };
  return {up(r), up(g), up(b)};
}

// 0-15: the sixteen EGA colours, as 6-bit levels.
constexpr std::array<std::array<Level, 3>, 16> ega = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// 16-31: a grey ramp.
constexpr std::array<Level, 16> greys = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};

// 32-247: nine rings of 24 hues, three intensities times three saturations. Each ring walks
// blue, magenta, red, yellow, green, cyan and back, using five levels from `lo` to `hi`.
constexpr std::array<std::array<Level, 5>, 9> rings = {{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

// Hue step h (0..23) of a ring: which of the five levels red, green and blue take.
constexpr std::array<int, 3> hue(int h) {
  const int side = h / 4, step = h % 4;
  switch (side) {
    case 0:
      return {step, 0, 4};  // blue -> magenta: red rises
    case 1:
      return {4, 0, 4 - step};  // magenta -> red: blue falls
    case 2:
      return {4, step, 0};  // red -> yellow: green rises
    case 3:
      return {4 - step, 4, 0};  // yellow -> green: red falls
    case 4:
      return {0, 4, step};  // green -> cyan: blue rises
    default:
      return {0, 4 - step, 4};  // cyan -> blue: green falls
  }
}

constexpr std::array<Rgb, 256> build() {
  std::array<Rgb, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = scale(ega[i][0], ega[i][1], ega[i][2]);
  for (int i = 0; i < 16; ++i) p[16 + i] = scale(greys[i], greys[i], greys[i]);
  for (int r = 0; r < 9; ++r) {
    for (int h = 0; h < 24; ++h) {
      const auto c = hue(h);
      p[32 + r * 24 + h] = scale(rings[r][c[0]], rings[r][c[1]], rings[r][c[2]]);
    }
  }
  for (int i = 248; i < 256; ++i) p[i] = {0, 0, 0};
  return p;
}

}  // namespace

const std::array<Rgb, 256> palette = build();

}  // namespace pc

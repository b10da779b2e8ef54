// The monochrome raster every conversion produces and the writer stores, and the largest picture
// a TI-92 shows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr std::int16_t maxwidth = 238;
inline constexpr std::int16_t maxheight = 102;

// The pad cells that fill a row of `xres` cells to whole bytes, as the picture file stores rows.
constexpr std::int16_t padcells(std::int16_t xres) {
  return static_cast<std::int16_t>((8 - xres % 8) % 8);
}

// `yres` rows of `xres` + `xtrabits` cells, 1 dark and 0 light, row 0 the picture's bottom row;
// the `xtrabits` pad cells at the end of every row hold 0.
struct Raster {
  std::unique_ptr<std::uint8_t[]> dan;
  std::int16_t xres = 0;
  std::int16_t yres = 0;
  std::int16_t xtrabits = 0;
  // A colour Image's 5-6-5 codes, laid out as the cells; empty for every other picture.
  std::vector<std::uint16_t> colour = {};
  std::uint8_t cell(int x, int y) const { return dan[(xres + xtrabits) * y + x]; }
};

// Vexorin: turns a bitmap into a TI-92 picture file. The driver, its two screens, the conversion
// of a bitmap into the monochrome raster, and the writer of the .92i file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fgeti.h"
#include "image.h"
#include "vscreen.h"

// The largest picture a TI-92 shows.
inline constexpr std::int16_t maxwidth = 238;
inline constexpr std::int16_t maxheight = 102;

// The monochrome raster: `yres` rows of `xres` + `xtrabits` cells, 1 dark and 0 light, row 0 the
// bitmap's bottom row; the `xtrabits` pad cells at the end of every row hold 0.
struct Raster {
  std::unique_ptr<std::uint8_t[]> dan;
  std::int16_t xres = 0;
  std::int16_t yres = 0;
  std::int16_t xtrabits = 0;
  std::uint8_t cell(int x, int y) const { return dan[(xres + xtrabits) * y + x]; }
};

enum class Readresult {
  ok,          // `file` open, raster built, checksum seeded
  notfound,    // the bitmap cannot be opened
  badsize,     // too wide or too high for a TI-92 picture; `file` stays open
  unreadable,  // not a bitmap that can be read; `why` says what is wrong with it
  nomemory,    // no memory for the raster
};

// Converts the bitmap named `filename` at threshold `sense`, inverted when `in` is 1. On success
// `file` holds the open bitmap, `r` the raster and `checksum` the seed of the .92i checksum.
Readresult readbmp(const char* filename, std::int16_t sense, std::int16_t in, File& file, Raster& r,
                   std::uint16_t& checksum, std::string& why);

// The .92i checksum's starting value: the bytes of the data length, height and width fields.
std::uint16_t seedsum(std::int16_t xres, std::int16_t yres, std::int16_t xtrabits);

// Writes the raster as a TI-92 picture file named after `filename` (which ends in ".bmp" and does
// so again on return), completing `checksum`. Returns an empty string on success, else one line
// saying why nothing was saved; an existing .92i is then left as it was.
std::string save92i(char* filename, const Raster& r, std::uint16_t& checksum);

void showtitle(Vscreen v, const Image& screen);
void showpreview(Vscreen v, const Image& screen, const Raster& r);

// The whole program, from the title screen to its last line; returns the exit status.
int vexorin();

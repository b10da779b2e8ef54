// Pictures of palette indices with a transparent colour, the picture library that stores them,
// drawing them onto a virtual screen, and loading them from 8-bit bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "program/vscreen.h"

// Load results.
inline constexpr std::int16_t loaded = 1;
inline constexpr std::int16_t cannotopen = 0;
inline constexpr std::int16_t nomemory = -1;
inline constexpr std::int16_t wrongkind = -2;

// The pixel bytes a library record of this size stores, for every reader and writer of the
// library alike: a width or height of 0 or less stores none (a negative product is no count of
// bytes). Sizes with more than 65535 pixels are refused before a picture is loaded.
inline std::size_t recordpixels(std::int16_t xres, std::int16_t yres) {
  return xres > 0 && yres > 0 ? std::size_t(xres) * std::size_t(yres) : 0;
}

class Image {
 public:
  Image() = default;
  Image(const char* libname, std::int16_t imagenum);

  // Record `imagenum` of the picture library `libname` (a negative number loads record 0).
  std::int16_t gen(const char* libname, std::int16_t imagenum);
  // An 8-bit bitmap; colour 255 becomes transparent.
  std::int16_t bmp(const char* filename);
  std::int16_t isvalid() const { return pict ? 1 : 0; }
  void kill() { pict.reset(); }
  // Writes the picture as one library record at the stream's position.
  void save(std::FILE* cur) const;
  void getres(std::int16_t& x, std::int16_t& y) const {
    x = xres;
    y = yres;
  }
  // Draws the picture with its row 0 at the bottom, clipped to the screen, mirrored left to
  // right when `orient` is nonzero, skipping pixels of the transparent colour.
  void draw(Vscreen dest, std::int16_t xpos, std::int16_t ypos, std::int16_t orient) const;
  // The pixel at (x, y); 0 from a picture without pixels.
  std::uint8_t getpixel(std::int16_t x, std::int16_t y) const;

  std::uint8_t trans = 0;
  char about[44] = {};

 private:
  std::unique_ptr<std::uint8_t[]> pict;
  std::int16_t xres = 0;
  std::int16_t yres = 0;
};

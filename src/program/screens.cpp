// The two screens: the title and the preview of the raster over the background picture. Both are
// composed on the virtual screen and reach the display in one flip.
#include "program/screens.h"

namespace {

constexpr std::uint8_t white = 15;
constexpr std::uint8_t black = 0;
constexpr std::int16_t left = windowleft;     // screen column of raster column 0
constexpr std::int16_t base = windowtop - 1;  // screen row of raster row y is yres - y + 22

void background(Vscreen& v, const Image& screen) {
  v.cls(white);
  screen.draw(v, 0, 0, 0);
}

}  // namespace

void showtitle(Vscreen v, const Image& screen) {
  background(v, screen);
  v.flip();
}

void showpreview(Vscreen v, const Image& screen, const Raster& r) {
  background(v, screen);
  // Raster row 0 is the bitmap's bottom row, so it goes lowest: the picture shows upright with its
  // top-left pixel at (38, 23).
  for (std::int16_t y = 0; y < r.yres; ++y) {
    for (std::int16_t x = 0; x < r.xres; ++x) {
      if (r.cell(x, y) == 1)
        v.putpxl(static_cast<std::uint16_t>(x + left),
                 static_cast<std::uint16_t>(r.yres - y + base), black);
    }
  }
  v.flip();
}

// Halftoning: linear light to the calculator's dark and light pixels.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "convert/fit.h"
#include "convert/raster.h"

namespace convert {

enum class Method {
  threshold,  // the interactive program's channel vote at `threshold`
  floydsteinberg,
  atkinson,
  jarvis,
  stucki,
  sierra,
  ordered,    // Bayer 8 × 8
  bluenoise,  // void-and-cluster mask
  best,       // the default
};

// What the pixels become: the monochrome screens' dark and light, the colour Pic's 15 colours,
// or the colour Image's RGB 5-6-5.
enum class Palette { mono, pic, image };

// What the default method aims at: `screen` the tone of a screen whose single dots are seen
// (screentone() in halftoners.h), `linear` the picture's linear light, as it did before.
enum class Target { screen, linear };

// Method::threshold's threshold chosen from the picture (Otsu's, or a local one for a page under
// uneven light).
inline constexpr int thresholdauto = -1;

struct Halftoneoptions {
  Method method = Method::best;
  int threshold = 170;  // 0..256 or thresholdauto, for Method::threshold
  bool invert = false;
  Target target = Target::screen;  // for Method::best
  // Method::best with Target::screen renders a nearly two-level picture (line art, text, a
  // screenshot, a page) crisp, at a threshold chosen from it, instead of dithering it.
  bool crisp = true;
  Palette palette = Palette::mono;
  // A colour Pic: pixels the picture covers less than half of (Linear::alpha, when the fit kept
  // it) stay transparent, colour 0, instead of being the picture over white.
  bool transparent = false;
};

// One byte a pixel, 1 dark and 0 light, the top row first; for a colour Pic the colour's number
// 1 to 15, and for a colour Image its 5-6-5 code in `colour` as well.
struct Bits {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dark;
  std::vector<std::uint16_t> colour = {};
};

Bits halftone(const Linear& picture, const Halftoneoptions& options);

// The method's name on the command line ("floyd-steinberg", "blue-noise", ...) and back;
// methodbyname() returns false for a name it does not know.
std::string_view methodname(Method method);
bool methodbyname(std::string_view name, Method& method);
std::string_view targetname(Target target);
bool targetbyname(std::string_view name, Target& target);

// The program's raster layout (row 0 the bottom row, rows padded to whole bytes) for the writer
// and the screens; the picture must be at most 32767 pixels either way.
Raster toraster(const Bits& bits);

}  // namespace convert

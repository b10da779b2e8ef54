// Fitting a picture to the calculator's box, resampled in linear light.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/decoded.h"

namespace convert {

// Linear-light RGB in 0..1, three floats a pixel, the top row first; any transparency already
// composited over white, as the calculator's empty screen is light. tone() may take a channel of
// a saturated colour past 1 (see tone.h).
struct Linear {
  int width = 0;
  int height = 0;
  std::vector<float> rgb;
  // The picture's own 8-bit RGBA (as Picture) when fit() took its pixels unscaled, else empty:
  // the threshold votes on these, as the interactive program does, alpha included. tone()
  // drops them when it changes the picture.
  std::vector<std::uint8_t> rgba = {};
};

enum class Fitmode { fit, fill, stretch };

struct Fitoptions {
  int boxwidth = 238;
  int boxheight = 102;
  Fitmode mode = Fitmode::fit;
  bool enlarge = false;  // fit: grow a picture smaller than the box
};

struct Size {
  int width = 0;
  int height = 0;
};

// The size fit() gives a picture of `width` × `height`.
Size fitsize(int width, int height, const Fitoptions& options);
Linear fit(const Picture& picture, const Fitoptions& options);

}  // namespace convert

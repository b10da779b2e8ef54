// Tone adjustments on linear light, before halftoning.
#pragma once

#include "convert/fit.h"

namespace convert {

struct Toneoptions {
  bool autolevels = false;  // stretch the picture's own black and white points
  double brightness = 0;    // -100..100, 0 leaves the picture as it is
  double contrast = 0;      // -100..100, 0 leaves the picture as it is
  double gamma = 1;         // > 0, 1 leaves the picture as it is
};

// Maps each pixel's luminance through the settings' curve, its channels scaled together (one of
// them may end past 1 for a saturated colour made lighter). The defaults change nothing, bit for
// bit.
void tone(Linear& picture, const Toneoptions& options);

}  // namespace convert

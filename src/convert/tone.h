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

void tone(Linear& picture, const Toneoptions& options);

}  // namespace convert

// The halftoning methods behind halftone(), each on the picture's linear luminance.
#pragma once

#include <vector>

#include "convert/halftone.h"

namespace convert {

// Linear luminance 0..1, one float a pixel, the top row first.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> y;
};

Plane luminanceplane(const Linear& picture);

enum class Kernel { floydsteinberg, atkinson, jarvis, stucki, sierra };

// Serpentine error diffusion: even rows left to right, odd rows right to left with the kernel
// mirrored. A pixel is light when its light plus the error it received is at least 1/2.
Bits diffuse(const Plane& plane, Kernel kernel);

// Light where the luminance reaches the tiled mask's threshold: rank r of n is reached at
// (r + 1/2) / n.
Bits ordered(const Plane& plane, const unsigned short* mask, int side);
// The 8 × 8 Bayer matrix, ranks 0..63 row by row.
const unsigned short* bayer8();

// Direct binary search: toggles and neighbour swaps of `bits` while each lowers hvserror().
void dbs(const Plane& plane, Bits& bits);
// The squared error between the picture and the bits as the eye sees them: both blurred by a
// Gaussian of σ = 1.2 pixels in linear light, summed over the blur's whole extent (outside the
// picture both are taken as equal).
double hvserror(const Plane& plane, const Bits& bits);

}  // namespace convert

// Fitting: the box arithmetic, alpha over white, and area-averaging resampling in linear light.
//
// Each output pixel is the mean of the light falling on its footprint in the source, partial
// source pixels weighted by the part covered. For shrinking, that is the exact integral of the
// picture's light over the pixel, with no negative lobes: a sinc-like filter's overshoot would
// clip at the screen's two levels and its ringing would come out as dithered halos along every
// edge. For enlarging, the same rule gives each source pixel a block of output pixels with
// blended borders, which keeps small pictures crisp.
#include "convert/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "convert/light.h"

namespace convert {

namespace {

std::int64_t rounddiv(std::int64_t num, std::int64_t den) {
  return (2 * num + den) / (2 * den);
}

// The part of the source an output of `out` pixels is made from, in source pixels.
struct Window {
  double x = 0, y = 0, width = 0, height = 0;
};

// fill: the largest centred part of the picture with the box's aspect.
Window coverwindow(int w, int h, int bw, int bh) {
  if (std::int64_t(w) * bh >= std::int64_t(h) * bw) {
    const double width = double(bw) * h / bh;
    return {(w - width) / 2, 0, width, double(h)};
  }
  const double height = double(bh) * w / bw;
  return {0, (h - height) / 2, double(w), height};
}

// The source pixels each of `out` output pixels averages along one axis: output i covers
// [start + i * step, start + (i + 1) * step).
struct Taps {
  std::vector<int> first;      // the first source pixel of output i
  std::vector<int> begin;      // where output i's weights start in `weights`
  std::vector<float> weights;  // summing to 1 for each output
};

Taps taps(double start, double length, int out, int limit) {
  Taps t;
  const double step = length / out;
  for (int i = 0; i < out; ++i) {
    const double a = start + i * step;
    const double b = start + (i + 1) * step;
    const int first = std::clamp(static_cast<int>(std::floor(a)), 0, limit - 1);
    const int last = std::clamp(static_cast<int>(std::ceil(b)) - 1, first, limit - 1);
    t.first.push_back(first);
    t.begin.push_back(static_cast<int>(t.weights.size()));
    for (int j = first; j <= last; ++j) {
      const double cover = std::min(b, j + 1.0) - std::max(a, double(j));
      t.weights.push_back(static_cast<float>(std::max(cover, 0.0) / step));
    }
  }
  t.begin.push_back(static_cast<int>(t.weights.size()));
  return t;
}

// One source pixel's light, composited over white. Alpha is coverage, so it mixes linear light.
inline void light(const std::uint8_t* px, float* out) {
  const auto& table = srgbtable();
  const float a = px[3] * (1.0f / 255);
  for (int c = 0; c < 3; ++c) {
    out[c] = px[3] == 255 ? table[px[c]] : table[px[c]] * a + (1 - a);
  }
}

// No scaling: the pixels of the window's corner on, each code decoded exactly, and kept.
Linear copy(const Picture& p, int x0, int y0, Size size) {
  Linear out{size.width, size.height,
             std::vector<float>(std::size_t(size.width) * size.height * 3)};
  out.rgba.reserve(std::size_t(size.width) * size.height * 4);
  for (int y = 0; y < size.height; ++y) {
    const std::uint8_t* src = &p.rgba[(std::size_t(y0 + y) * p.width + x0) * 4];
    float* dst = &out.rgb[std::size_t(y) * size.width * 3];
    for (int x = 0; x < size.width; ++x) light(src + 4 * x, dst + 3 * x);
    out.rgba.insert(out.rgba.end(), src, src + std::size_t(size.width) * 4);
  }
  return out;
}

// Rows first (each source row in the window to the output width), then columns.
Linear resample(const Picture& p, const Window& win, Size size) {
  const Taps across = taps(win.x, win.width, size.width, p.width);
  const Taps down = taps(win.y, win.height, size.height, p.height);
  const int top = down.first.front();
  const int bottom = down.first.back() + (down.begin.back() - down.begin[size.height - 1]);
  const int left = across.first.front();
  const int right = across.first.back() + (across.begin.back() - across.begin[size.width - 1]);
  const std::size_t rowfloats = std::size_t(size.width) * 3;
  std::vector<float> rows(std::size_t(bottom - top) * rowfloats);
  std::vector<float> line(std::size_t(right - left) * 3);
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* src = &p.rgba[(std::size_t(y) * p.width + left) * 4];
    for (int x = 0; x < right - left; ++x) light(src + 4 * x, &line[3 * x]);
    float* dst = &rows[std::size_t(y - top) * rowfloats];
    for (int i = 0; i < size.width; ++i) {
      const float* s = &line[std::size_t(across.first[i] - left) * 3];
      float sum[3] = {0, 0, 0};
      for (int k = across.begin[i]; k < across.begin[i + 1]; ++k, s += 3) {
        for (int c = 0; c < 3; ++c) sum[c] += across.weights[k] * s[c];
      }
      for (int c = 0; c < 3; ++c) dst[3 * i + c] = sum[c];
    }
  }
  Linear out{size.width, size.height, std::vector<float>(std::size_t(size.height) * rowfloats), {}};
  for (int j = 0; j < size.height; ++j) {
    float* dst = &out.rgb[std::size_t(j) * rowfloats];
    const float* src = &rows[std::size_t(down.first[j] - top) * rowfloats];
    for (int k = down.begin[j]; k < down.begin[j + 1]; ++k, src += rowfloats) {
      const float w = down.weights[k];
      for (std::size_t i = 0; i < rowfloats; ++i) dst[i] += w * src[i];
    }
  }
  return out;
}

}  // namespace

Size fitsize(int width, int height, const Fitoptions& options) {
  const int bw = options.boxwidth;
  const int bh = options.boxheight;
  if (width <= 0 || height <= 0 || bw <= 0 || bh <= 0) return {};
  // fill covers the box and stretch spans it, whatever the picture's size.
  if (options.mode != Fitmode::fit) return {bw, bh};
  if (!options.enlarge && width <= bw && height <= bh) return {width, height};
  // The side that meets the box first is the box's; the other keeps the aspect, rounded, and
  // never rounds to nothing for a sliver of a picture.
  if (std::int64_t(width) * bh >= std::int64_t(height) * bw) {
    return {bw, static_cast<int>(
                    std::max<std::int64_t>(1, rounddiv(std::int64_t(height) * bw, width)))};
  }
  return {static_cast<int>(std::max<std::int64_t>(1, rounddiv(std::int64_t(width) * bh, height))),
          bh};
}

Linear fit(const Picture& picture, const Fitoptions& options) {
  const Size size = fitsize(picture.width, picture.height, options);
  if (size.width == 0 || picture.rgba.size() != std::size_t(picture.width) * picture.height * 4) {
    return {};
  }
  Window win{0, 0, double(picture.width), double(picture.height)};
  if (options.mode == Fitmode::fill) {
    win = coverwindow(picture.width, picture.height, size.width, size.height);
  }
  // A window of the output's own size is a crop: copied, not resampled, so that the threshold
  // sees the picture's own codes. An odd margin puts the extra pixel on the right or bottom.
  if (win.width == size.width && win.height == size.height) {
    return copy(picture, static_cast<int>(win.x), static_cast<int>(win.y), size);
  }
  return resample(picture, win, size);
}

}  // namespace convert

// Direct binary search (Analoui and Allebach), with the efficient updates of Lieberman and
// Allebach: the error e = bits - picture is kept filtered by the autocorrelation c of the eye's
// filter, so the change of the eye's squared error from toggling a pixel, or swapping it with a
// neighbour of the other colour, is a handful of lookups, and only an accepted change touches
// the (4r + 1)² cells that c reaches.
#include <array>
#include <cmath>

#include "convert/halftoners.h"

namespace convert {

namespace {

constexpr double sigma = 1.2;  // pixels; the screen at arm's length
constexpr int radius = 4;      // of the eye's filter, where it falls below 1 % of its peak
constexpr int reach = 2 * radius;
constexpr int span = 2 * reach + 1;

// The eye's filter along one axis (the Gaussian is separable), summing to 1.
std::array<double, 2 * radius + 1> gauss() {
  std::array<double, 2 * radius + 1> g{};
  double sum = 0;
  for (int i = -radius; i <= radius; ++i)
    sum += g[i + radius] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& v : g) v /= sum;
  return g;
}

// The autocorrelation of the 2-D filter, c(dx, dy) = a(dx) a(dy), as a span × span table.
struct Correlation {
  std::array<float, span> a{};  // along one axis
  std::array<float, span * span> c{};
  Correlation() {
    const auto g = gauss();
    std::array<double, span> a1{};
    for (int k = -reach; k <= reach; ++k) {
      for (int i = -radius; i <= radius; ++i) {
        const int j = i + k;
        if (j >= -radius && j <= radius) a1[k + reach] += g[i + radius] * g[j + radius];
      }
    }
    for (int y = 0; y < span; ++y) {
      a[y] = static_cast<float>(a1[y]);
      for (int x = 0; x < span; ++x) c[y * span + x] = static_cast<float>(a1[y] * a1[x]);
    }
  }
  float at(int dx, int dy) const { return c[(dy + reach) * span + dx + reach]; }
};

const Correlation& correlation() {
  static const Correlation c;
  return c;
}

class Search {
 public:
  Search(const Plane& plane, Bits& bits)
      : w(plane.width),
        h(plane.height),
        stride(w + 2 * reach),
        bits(bits),
        cep(std::size_t(stride) * (h + 2 * reach), 0.0f) {
    // c * e, built separably: along rows into `rows`, then down the columns.
    const auto& c = correlation();
    std::vector<float> rows(cep.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(y) * w + x;
        const float e = (bits.dark[i] ? 0.0f : 1.0f) - plane.y[i];
        float* row = &rows[cell(x - reach, y)];
        for (int k = 0; k < span; ++k) row[k] += e * c.a[k];
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = -reach; x < w + reach; ++x) {
        const float v = rows[cell(x, y)];
        for (int k = 0; k < span; ++k) cep[cell(x, y - reach + k)] += v * c.a[k];
      }
    }
  }

  // One pass over the picture in reading order; the number of changes made.
  int pass() {
    const auto& c = correlation();
    const float c0 = c.at(0, 0);
    int changes = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool lit = light(x, y);
        const float a = lit ? -1.0f : 1.0f;
        const float em = cep[cell(x, y)];
        float best = c0 + 2 * a * em;  // toggling
        int bx = 0, by = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || light(nx, ny) == lit) continue;
            const float d = 2 * (c0 - c.at(dx, dy)) + 2 * a * (em - cep[cell(nx, ny)]);
            if (d < best) best = d, bx = dx, by = dy;
          }
        }
        // A margin keeps rounding from trading one pixel back and forth for ever.
        if (best >= -1e-6f * c0) continue;
        flip(x, y, a);
        if (bx != 0 || by != 0) flip(x + bx, y + by, -a);
        ++changes;
      }
    }
    return changes;
  }

 private:
  std::size_t cell(int x, int y) const { return std::size_t(y + reach) * stride + x + reach; }
  bool light(int x, int y) const { return bits.dark[std::size_t(y) * w + x] == 0; }
  void flip(int x, int y, float a) {
    bits.dark[std::size_t(y) * w + x] ^= 1;
    const auto& c = correlation().c;
    for (int k = 0; k < span; ++k) {
      float* row = &cep[cell(x - reach, y - reach + k)];
      const float* from = &c[k * span];
      for (int j = 0; j < span; ++j) row[j] += a * from[j];
    }
  }

  int w, h, stride;
  Bits& bits;
  std::vector<float> cep;  // c * e, with `reach` cells of margin all round
};

}  // namespace

void dbs(const Plane& plane, Bits& bits) {
  if (plane.y.empty()) return;
  Search search(plane, bits);
  // Each pass lowers the error; nearly all of the gain is in the first few, and a cap keeps the
  // time bounded for a picture that keeps finding tiny gains.
  constexpr int maxpasses = 12;
  for (int i = 0; i < maxpasses && search.pass() > 0; ++i) {
  }
}

double hvserror(const Plane& plane, const Bits& bits) {
  const auto g = gauss();
  const int w = plane.width, h = plane.height;
  const int ew = w + 2 * radius, eh = h + 2 * radius;
  // The blurred error over the blur's whole extent, rows then columns.
  std::vector<double> across(std::size_t(ew) * h, 0.0), blurred(std::size_t(ew) * eh, 0.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      const double e = (bits.dark[i] ? 0.0 : 1.0) - plane.y[i];
      for (int k = 0; k <= 2 * radius; ++k) across[std::size_t(y) * ew + x + k] += e * g[k];
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < ew; ++x) {
      for (int k = 0; k <= 2 * radius; ++k) {
        blurred[std::size_t(y + k) * ew + x] += across[std::size_t(y) * ew + x] * g[k];
      }
    }
  }
  double sum = 0;
  for (double v : blurred) sum += v * v;
  return sum;
}

}  // namespace convert

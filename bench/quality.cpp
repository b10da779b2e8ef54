// How close each halftone comes to a photograph as the eye sees a calculator screen at arm's
// length: the 1-bit picture and the photograph scaled to its size in linear light, each blurred
// by a Gaussian of σ = 1.2 pixels in linear light (edges mirrored), compared in CIE L*, root
// mean square. Prints one line per method of ours and per peer's file given as NAME=FILE.PBM.
//
//   vexorin-quality PHOTO.pnm [NAME=FILE.pbm]...
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/halftoners.h"
#include "convert/pipeline.h"

namespace {

using convert::Picture;

// Netpbm's binary formats, as the peers write them and as the photographs are handed in.
bool readpnm(const std::string& path, Picture& p) {
  std::ifstream in(path, std::ios::binary);
  const auto field = [&in]() {
    int v = -1;
    while (in >> std::ws && in.peek() == '#') in.ignore(1 << 20, '\n');
    in >> v;
    return v;
  };
  std::string magic;
  in >> magic;
  p.width = field();
  p.height = field();
  const int maxval = magic == "P4" ? 1 : field();
  in.get();
  if (!in || p.width <= 0 || p.height <= 0 || maxval != (magic == "P4" ? 1 : 255)) return false;
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), {});
  const std::size_t n = std::size_t(p.width) * p.height;
  p.rgba.assign(n * 4, 255);
  const std::size_t rowbytes = (std::size_t(p.width) + 7) / 8;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t x = i % p.width, y = i / p.width;
    unsigned char v[3];
    if (magic == "P4") {
      const std::size_t at = y * rowbytes + x / 8;
      if (at >= data.size()) return false;
      v[0] = v[1] = v[2] = (data[at] >> (7 - x % 8)) & 1 ? 0 : 255;
    } else if (magic == "P5" && i < data.size()) {
      v[0] = v[1] = v[2] = data[i];
    } else if (magic == "P6" && 3 * i + 2 < data.size()) {
      for (int c = 0; c < 3; ++c) v[c] = data[3 * i + c];
    } else {
      return false;
    }
    for (int c = 0; c < 3; ++c) p.rgba[4 * i + c] = v[c];
  }
  return true;
}

// The photograph's luminance at `width` × `height`.
convert::Plane reference(const Picture& photo, int width, int height) {
  convert::Fitoptions f{width, height, convert::Fitmode::stretch, true};
  return convert::luminanceplane(convert::fit(photo, f));
}

double error(const Picture& photo, const convert::Bits& bits) {
  return convert::seenerror(reference(photo, bits.width, bits.height), bits);
}

convert::Bits bitsof(const Picture& p) {
  convert::Bits b{p.width, p.height, std::vector<std::uint8_t>(std::size_t(p.width) * p.height)};
  for (std::size_t i = 0; i < b.dark.size(); ++i) b.dark[i] = p.rgba[4 * i] < 128 ? 1 : 0;
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  Picture photo;
  if (argc < 2 || !readpnm(argv[1], photo)) {
    std::cerr << "usage: vexorin-quality PHOTO.pnm [NAME=FILE.pbm]...\n";
    return 2;
  }
  for (int m = 0; m <= static_cast<int>(convert::Method::best); ++m) {
    convert::Settings s;
    s.halftone.method = static_cast<convert::Method>(m);
    const convert::Bits bits = convert::convertpicture(photo, s);
    std::printf("%s %.3f\n", std::string(convert::methodname(s.halftone.method)).c_str(),
                error(photo, bits));
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    Picture peer;
    if (eq == std::string::npos || !readpnm(arg.substr(eq + 1), peer)) {
      std::cerr << "vexorin-quality: cannot read " << arg << "\n";
      return 1;
    }
    std::printf("%s %.3f\n", arg.substr(0, eq).c_str(), error(photo, bitsof(peer)));
  }
  return 0;
}

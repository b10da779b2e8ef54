// Writers of small pictures in every format the converter reads, each through that format's own
// library (netpbm's by hand), with the variants a reader must get right: depths, palettes,
// transparency, interlacing, progressive and CMYK JPEG, EXIF orientation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace testkit {

struct Pngshape {
  int colourtype = 6;  // PNG's numbers: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int depth = 8;
  bool interlaced = false;
  std::vector<Colour> palette{};             // colour type 3
  std::vector<std::uint8_t> palettealpha{};  // its tRNS chunk, when not empty
  std::optional<std::uint16_t> greykey{};    // tRNS of colour type 0
  std::optional<Colour> colourkey{};         // tRNS of colour type 2, 8-bit only
  bool srgb = false;                         // sRGB and gAMA chunks
  int filter = -1;                           // every row filtered so (0-4); -1: libpng's choice
  std::size_t idat = 0;                      // IDAT chunks of at most this many bytes; 0: libpng's
};
// `samples`: width × height × channels values below 2^depth, row by row from the top (palette
// indices for colour type 3).
std::string png(int width, int height, const std::vector<std::uint16_t>& samples,
                const Pngshape& shape = {});

enum class Jpegspace { rgb, grey, cmyk, adobecmyk, adobeycck };
struct Jpegshape {
  Jpegspace space = Jpegspace::rgb;
  int quality = 100;
  bool progressive = false;
  std::string app1{};  // when not empty, written as an APP1 segment (e.g. exif())
};
// `samples`: width × height × (3, 1 or 4) values, row by row from the top. For adobecmyk they are
// stored as given, as Adobe's programs store inverted inks, and the file marked as Adobe's;
// adobeycck stores them as Adobe's programs do too, the inks' colours turned to YCbCr.
std::string jpeg(int width, int height, const std::vector<std::uint8_t>& samples,
                 const Jpegshape& shape = {});
// An APP1 segment's data: "Exif\0\0" and a TIFF block whose first directory holds an
// orientation tag of `orientation` (and a tag before it, so the reader must walk the entries).
std::string exif(int orientation, bool bigendian);

struct Gifframe {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> indices{};  // width × height, row by row from the top
  std::vector<Colour> localmap{};       // when not empty, the frame's own colour table
  int transparent = -1;                 // a graphic control block naming it, when not -1
  bool interlaced = false;              // stored in the four-pass row order
};
std::string gif(int screenwidth, int screenheight, const std::vector<Colour>& globalmap,
                const std::vector<Gifframe>& frames);

// `rgba`: width × height × 4 bytes, row by row from the top.
std::string webp(int width, int height, const std::vector<std::uint8_t>& rgba, bool lossless);
// An animation of `frames` (each as `rgba` above), 100 ms each, losslessly.
std::string webpanimation(int width, int height,
                          const std::vector<std::vector<std::uint8_t>>& frames);

// Netpbm's formats: `kind` '1' to '6', samples as for png(); 1 is black in bitmaps. A comment
// sits in the head, as netpbm's tools allow anywhere before the raster.
std::string pnm(char kind, int width, int height, int maxval,
                const std::vector<std::uint16_t>& samples);

}  // namespace testkit

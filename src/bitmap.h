// Windows and OS/2 bitmaps as the conversion reads them: the header with its colour table and
// channel masks, and the pixel rows turned into raster cells by the threshold vote.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bitmap {

enum class Coding { rgb, rle8, rle4, bitfields };

struct Rgb {
  std::uint8_t r, g, b;
};

struct Header {
  std::int16_t xres = 0;  // low half of the width
  std::int16_t yres = 0;  // low half of the height; negative when stored top row first
  std::uint16_t bits = 0;
  Coding coding = Coding::rgb;
  std::uint32_t offset = 0;              // of the pixel data, from the start of the file
  std::array<std::uint32_t, 3> masks{};  // red, green, blue, for 16 and 32 bits
  int colours = 0;                       // entries of `table` the file holds
  std::array<Rgb, 256> table{};
  // Only uncompressed 24-bit files may be cut short: that is how they were always read, a
  // missing byte counting as 255. Every other kind must hold all of its pixel data.
  bool whole = true;
  std::int16_t rows() const { return static_cast<std::int16_t>(yres < 0 ? -yres : yres); }
  bool topdown() const { return yres < 0; }
};

enum class Verdict { ok, badsize, unreadable };

// Reads and checks the header of `f`, open from its start. On `unreadable`, `why` says in a few
// words what is wrong with the file.
Verdict readheader(std::FILE* f, Header& h, std::string& why);

// The threshold vote: a pixel is light when at least two of its channels are at or above
// `sense`; light cells hold `in` and dark cells its opposite.
class Vote {
 public:
  Vote(std::int16_t sense, std::int16_t in) : sense(sense), flip(in == 0 ? 1 : 0) {}
  // Two or three light votes make bit 1 of the count; `flip` turns that into the light cell.
  std::uint8_t cell(int r, int g, int b) const {
    return static_cast<std::uint8_t>((((r >= sense) + (g >= sense) + (b >= sense)) >> 1) ^ flip);
  }
  // The cells of a row of `width` 24-bit pixels (blue, green, red), as cell() gives them.
  void row24(const std::uint8_t* line, int width, std::uint8_t* out) const;

 private:
  int sense;
  int flip;
};

// Fills the pixel cells of `dan` (rows of `rowcells` cells, row 0 the picture's bottom row) from
// the pixel data of `f`. Returns an empty string, or what is wrong with the data.
std::string decode(std::FILE* f, const Header& h, const Vote& vote, std::uint8_t* dan,
                   int rowcells);

}  // namespace bitmap

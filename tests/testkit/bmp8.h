// 8-bit bitmaps and picture libraries for the picture tests, spelled byte by byte as their
// formats lay them down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// An uncompressed 8-bit bitmap. `rows` are the colour indices row by row as stored (the bottom
// row first); each row is padded to 4 bytes. The variants a reader must cope with are fields.
struct Bmp8 {
  int width = 0;
  int height = 0;  // negative: stored top row first
  std::vector<std::uint8_t> rows;
  int bits = 8;                 // the bits-per-pixel field
  int colours = 256;            // entries in the colour table
  std::uint8_t padbyte = 0xEE;  // what fills the row pads, so a reader that takes them shows
  std::string bytes() const;
};

// One picture library record: 42 bytes of text, width, height, transparent colour, pixels.
std::string tpkrecord(const std::string& about, std::int16_t w, std::int16_t h, std::uint8_t trans,
                      const std::vector<std::uint8_t>& pixels);
// A library: the "G" head with `second` as its second byte, then the records.
std::string tpk(const std::vector<std::string>& records, char second = 0);

}  // namespace testkit

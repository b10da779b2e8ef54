#include "testkit/bmp8.h"

namespace testkit {
namespace {

void le(std::string& s, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i) & 0xFF));
}

}  // namespace

std::string Bmp8::bytes() const {
  const int rowbytes = (width + 3) / 4 * 4;
  const int rowcount = height < 0 ? -height : height;
  const std::uint32_t data = 14 + 40 + 4 * colours;
  std::string s = "BM";
  le(s, data + rowbytes * rowcount, 4);  // file size
  le(s, 0, 4);                           // reserved
  le(s, data, 4);                        // offset of the pixel data
  le(s, 40, 4);                          // information header size
  le(s, std::uint32_t(width), 4);
  le(s, std::uint32_t(height), 4);
  le(s, 1, 2);  // planes
  le(s, bits, 2);
  le(s, 0, 4);  // no compression
  le(s, rowbytes * rowcount, 4);
  le(s, 2835, 4);
  le(s, 2835, 4);
  le(s, colours, 4);
  le(s, 0, 4);
  for (int i = 0; i < colours; ++i) le(s, 0x00FFFFFFu - i * 0x010101u, 4);
  for (int y = 0; y < rowcount; ++y) {
    for (int x = 0; x < width; ++x) s.push_back(char(rows.at(std::size_t(y) * width + x)));
    s.append(rowbytes - width, char(padbyte));
  }
  return s;
}

std::string tpkrecord(const std::string& about, std::int16_t w, std::int16_t h, std::uint8_t trans,
                      const std::vector<std::uint8_t>& pixels) {
  std::string s = about.substr(0, 42);
  s.resize(42, '\0');
  le(s, std::uint16_t(w), 2);
  le(s, std::uint16_t(h), 2);
  s.push_back(char(trans));
  s.append(pixels.begin(), pixels.end());
  return s;
}

std::string tpk(const std::vector<std::string>& records, char second) {
  std::string s = {'G', second};
  for (const auto& r : records) s += r;
  return s;
}

}  // namespace testkit

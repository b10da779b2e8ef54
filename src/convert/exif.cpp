// The one EXIF field a picture needs to be shown right: the orientation tag of the first image
// directory. EXIF is a TIFF structure: a byte-order mark, the number 42, the offset of the first
// directory; a directory is a 2-byte entry count and 12-byte entries (tag, type, count, and the
// value itself when it fits in 4 bytes). Every offset is checked against the block before it is
// read; nothing else in the block is followed.
#include "convert/formats.h"

namespace convert::formats {

namespace {

constexpr unsigned orientationtag = 0x0112;
constexpr unsigned shorttype = 3;

struct Tiff {
  Byteview b;
  bool big;  // "MM": Motorola order, most significant byte first; "II": Intel order
  unsigned u16(std::size_t at) const {
    return big ? b[at] << 8 | b[at + 1] : b[at] | b[at + 1] << 8;
  }
  std::uint32_t u32(std::size_t at) const {
    const std::uint32_t hi = u16(at), lo = u16(at + 2);
    return big ? hi << 16 | lo : lo << 16 | hi;
  }
};

}  // namespace

int exiforientation(Byteview tiff, std::string& why) {
  if (tiff.size() < 8 || !(startswith(tiff, "II") || startswith(tiff, "MM"))) {
    why = "no TIFF header";
    return 0;
  }
  const Tiff t{tiff, tiff[0] == 'M'};
  if (t.u16(2) != 42) {
    why = "no TIFF header";
    return 0;
  }
  const std::uint32_t first = t.u32(4);
  if (first < 8 || first > tiff.size() - 2) {
    why = "first directory outside the block";
    return 0;
  }
  const std::size_t entries = t.u16(first);
  if (entries * 12 > tiff.size() - first - 2) {
    why = "first directory runs past the block";
    return 0;
  }
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = first + 2 + i * 12;
    if (t.u16(at) != orientationtag) continue;
    const unsigned value = t.u16(at + 8);
    if (t.u16(at + 2) != shorttype || t.u32(at + 4) != 1 || value > 8) {
      why = "orientation not a number from 1 to 8";
      return 0;
    }
    // Some cameras write 0 for "not known"; the picture is then shown as stored.
    return value == 0 ? 1 : int(value);
  }
  return 1;
}

}  // namespace convert::formats

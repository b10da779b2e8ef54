// Any bytes as a bitmap, converted at a threshold and invert flag taken from the input, and the
// raster then saved as a TI-92 picture.
#include <cstdint>
#include <cstring>

#include "fuzzkit.h"
#include "program/readbmp.h"
#include "program/save92i.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const fuzzkit::Inside here;
  const auto sense = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const std::int16_t in = data[2] & 1;
  fuzzkit::put("f.bmp", data + 3, size - 3);
  File file;
  Raster r;
  std::uint16_t checksum = 0;
  std::string why;
  const Readresult result = readbmp("f.bmp", sense, in, file, r, checksum, why);
  // A refusal is one line that names the file.
  if (result == Readresult::unreadable &&
      (why.find('\n') != std::string::npos || why.find("f.bmp") != 0))
    __builtin_trap();
  if (result != Readresult::ok) return 0;
  // Every cell the raster claims must be there and hold 0 or 1, pad cells 0.
  if (r.xres < 0 || r.yres < 0 || r.xres > maxwidth || r.yres > maxheight) __builtin_trap();
  for (int y = 0; y < r.yres; ++y)
    for (int x = 0; x < r.xres + r.xtrabits; ++x)
      if (r.cell(x, y) > 1 || (x >= r.xres && r.cell(x, y) != 0)) __builtin_trap();
  file.reset();
  char filename[80] = "f.bmp";
  if (!save92i(filename, r, checksum).empty() || std::strcmp(filename, "f.bmp") != 0)
    __builtin_trap();
  const std::string saved = fuzzkit::slurp("f.92i");
  const std::size_t packed = std::size_t(r.xres + r.xtrabits) / 8 * r.yres;
  if (saved.size() != packed + 95 || !fuzzkit::whole(saved)) __builtin_trap();
  return 0;
}

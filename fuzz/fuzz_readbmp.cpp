// Any bytes as a bitmap, converted at a threshold and invert flag taken from the input.
#include <cstdint>
#include <cstring>

#include "fuzzkit.h"
#include "vexorin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto sense = static_cast<std::int16_t>(data[0] | data[1] << 8);
  const std::int16_t in = data[2] & 1;
  fuzzkit::put("f.bmp", data + 3, size - 3);
  File file;
  Raster r;
  std::uint16_t checksum = 0;
  std::string why;
  if (readbmp("f.bmp", sense, in, file, r, checksum, why) == Readresult::ok) {
    // Every cell the raster claims must be there and hold 0 or 1, pad cells 0.
    for (int y = 0; y < r.yres; ++y)
      for (int x = 0; x < r.xres + r.xtrabits; ++x)
        if (r.cell(x, y) > 1 || (x >= r.xres && r.cell(x, y) != 0)) __builtin_trap();
  }
  return 0;
}

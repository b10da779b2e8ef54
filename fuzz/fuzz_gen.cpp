// Any bytes as a picture library, loading the record the first byte names, then drawing it.
#include <cstdint>

#include "fuzzkit.h"
#include "program/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const fuzzkit::Inside here;
  fuzzkit::put("f.tpk", data + 1, size - 1);
  static Vscreen v;
  Image picture;
  const auto record = static_cast<std::int16_t>(static_cast<std::int8_t>(data[0]) % 4);
  if (picture.gen("f.tpk", record) == 1) {
    std::int16_t w, h;
    picture.getres(w, h);
    picture.draw(v, static_cast<std::int16_t>(data[0] - 128),
                 static_cast<std::int16_t>(data[0] % 50 - 20), data[0] & 1);
    if (w > 0 && h > 0)
      (void)picture.getpixel(static_cast<std::int16_t>(w - 1), static_cast<std::int16_t>(h - 1));
  }
  std::FILE* out = std::tmpfile();
  picture.save(out);
  std::fclose(out);
  return 0;
}

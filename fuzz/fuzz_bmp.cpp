// Any bytes as an 8-bit bitmap picture, then drawn and written as a library record.
#include <cstdint>

#include "fuzzkit.h"
#include "program/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzzkit::Inside here;
  fuzzkit::put("f.bmp", data, size);
  static Vscreen v;
  Image picture;
  if (picture.bmp("f.bmp") == 1) picture.draw(v, -3, 7, size & 1);
  std::FILE* out = std::tmpfile();
  picture.save(out);
  std::fclose(out);
  return 0;
}

// BMP through the program's own reader, so that the converter reads every bitmap the
// interactive program reads, and reads it the same way.
#include <cstdio>

#include "convert/bitmap.h"
#include "convert/file.h"
#include "convert/formats.h"

namespace convert::formats {

bool isbmp(Bytes bytes) {
  return startswith(bytes, "BM");
}

Readresult bmp(Bytes bytes, const Readoptions& options) {
  // The reader takes a stream; this one reads the bytes in place.
  const File f(fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
  if (!f) return failure("out of memory");
  Readresult r;
  const std::string why = bitmap::readrgba(f.get(), options.maxpixels, r.picture.width,
                                           r.picture.height, r.picture.rgba);
  if (!why.empty()) return failure(why);
  return r;
}

}  // namespace convert::formats

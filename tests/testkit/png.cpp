#include "testkit/png.h"

#include <png.h>

namespace testkit {

std::optional<Png> readpng(const fs::path& file, std::string& why) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.string().c_str())) {
    why = image.message;
    return std::nullopt;
  }
  Png png;
  png.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  png.picture = Picture(int(image.width), int(image.height));
  static_assert(sizeof(Colour) == 3);
  if (!png_image_finish_read(&image, nullptr, png.picture.pixels.data(), 0, nullptr)) {
    why = image.message;
    png_image_free(&image);
    return std::nullopt;
  }
  return png;
}

}  // namespace testkit

#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>

#include "platform/pc.h"

namespace pc {

bool writepng(const std::string& path, const std::uint8_t* frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = screenw;
  image.height = screenh;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  std::uint8_t colormap[256 * 3];
  for (int i = 0; i < 256; ++i) {
    colormap[i * 3] = palette[i].r;
    colormap[i * 3 + 1] = palette[i].g;
    colormap[i * 3 + 2] = palette[i].b;
  }
  const bool ok = png_image_write_to_file(&image, path.c_str(), 0, frame, screenw, colormap) != 0;
  png_image_free(&image);
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pc

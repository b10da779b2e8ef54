#include "platform/snapshot.h"

#include <png.h>

#include <cstdio>
#include <vector>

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

bool writepng(const std::string& path, const Rgbframe& frame) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (const std::uint32_t c : frame.pixels)
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c)});
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.w);
  image.height = static_cast<png_uint_32>(frame.h);
  image.format = PNG_FORMAT_RGB;
  const bool ok =
      png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), frame.w * 3, nullptr) != 0;
  png_image_free(&image);
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace pc

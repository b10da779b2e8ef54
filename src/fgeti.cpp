#include "fgeti.h"

#include <cstring>

std::uint16_t fgeti(std::FILE* fp) {
  // End of file is -1, whose low byte is 0xFF.
  const unsigned lo = static_cast<unsigned>(std::fgetc(fp)) & 0xFF;
  const unsigned hi = static_cast<unsigned>(std::fgetc(fp)) & 0xFF;
  return static_cast<std::uint16_t>(lo + 256 * hi);
}

void fputi(std::int16_t i, std::FILE* fp) {
  const auto u = static_cast<std::uint16_t>(i);
  std::fputc(u & 0xFF, fp);
  std::fputc(u >> 8, fp);
}

void fputi2(std::int16_t i, std::FILE* fp) {
  const auto u = static_cast<std::uint16_t>(i);
  std::fputc(u >> 8, fp);
  std::fputc(u & 0xFF, fp);
}

void addext(char* src, const char* ext) {
  for (int x = 0; x < 80; ++x) {
    if (src[x] == '.' || src[x] == ' ' || src[x] == 0) {
      std::strcpy(src + x, ext);
      return;
    }
  }
}

// readpicture(): every format the converter reads, tried by the file's first bytes, never by its
// name (formats.cpp holds what the decoders share).
#include "convert/picture.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "convert/calcfile.h"
#include "convert/file.h"
#include "convert/formats.h"

namespace convert {
namespace formats {

std::span<const Format> all() {
  static constexpr std::array<Format, 7> table{{
      {"PNG", ispng, png},
      {"JPEG", isjpeg, jpeg},
      {"GIF", isgif, gif},
      {"WebP", iswebp, webp},
      {"PNM", ispnm, pnm},
      {"BMP", isbmp, bmp},
      {"calculator picture", iscalcfile, readcalcpicture},  // calcfile.h
  }};
  return table;
}

}  // namespace formats

Readresult readpicture(std::span<const std::uint8_t> bytes, const Readoptions& options) {
  return formats::readwith(formats::all(), bytes, options);
}

namespace {

// The whole of a regular file; a folder, pipe or device is refused rather than read, as it may
// never end. No picture within the pixel limit needs more than 16 bytes a pixel, so a longer
// file is refused before it fills the memory.
std::string slurp(const std::string& path, const Readoptions& options,
                  std::vector<std::uint8_t>& bytes) {
  const File f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::strerror(errno);
  struct stat st;
  if (fstat(fileno(f.get()), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a picture";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  const std::uint64_t limit = std::uint64_t(options.maxpixels) * 16 + (16u << 20);
  if (std::uint64_t(st.st_size) > limit) return "file too large for the pixel limit";
  bytes.resize(std::size_t(st.st_size));
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return std::strerror(errno);
  bytes.resize(got);  // a file cut short while being read is read as it now is
  return {};
}

}  // namespace

Readresult readpicturefile(const std::string& path, const Readoptions& options) {
  std::vector<std::uint8_t> bytes;
  if (std::string why = slurp(path, options, bytes); !why.empty()) return formats::failure(why);
  return readpicture(bytes, options);
}

}  // namespace convert

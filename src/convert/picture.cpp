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

// Standard input to its end, or to one byte past `limit`.
std::string readstdin(std::uint64_t limit, std::vector<std::uint8_t>& bytes) {
  std::uint8_t chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (bytes.size() > limit) return {};
    if (got < sizeof chunk) return std::ferror(stdin) ? std::strerror(errno) : std::string();
  }
}

}  // namespace

std::string readwhole(const std::string& path, std::uint64_t limit, const std::string& what,
                      std::vector<std::uint8_t>& bytes) {
  const std::string toolarge = "file too large for " + what;
  bytes.clear();
  if (path == "-") {
    if (std::string why = readstdin(limit, bytes); !why.empty()) return why;
    return bytes.size() > limit ? toolarge : std::string();
  }
  const File f(std::fopen(path.c_str(), "rb"));
  if (!f) return std::strerror(errno);
  struct stat st;
  if (fstat(fileno(f.get()), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a picture";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (std::uint64_t(st.st_size) > limit) return toolarge;
  bytes.resize(std::size_t(st.st_size) + 1);  // one more: a file that grew shows
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get())) return std::strerror(errno);
  bytes.resize(got);  // a file cut short while being read is read as it now is
  return bytes.size() > limit ? toolarge : std::string();
}

Readresult readpicturefile(const std::string& path, const Readoptions& options) {
  // No picture within the pixel limit needs more than 16 bytes a pixel, so a longer file is
  // refused before it fills the memory.
  const std::uint64_t limit = std::uint64_t(options.maxpixels) * 16 + (16u << 20);
  std::vector<std::uint8_t> bytes;
  if (std::string why = readwhole(path, limit, "the pixel limit", bytes); !why.empty())
    return formats::failure(why);
  return readpicture(bytes, options);
}

}  // namespace convert

// Reading pictures of any common format into one plain value. Every decoder sits behind
// readpicture(): bytes in, a picture or one line saying why not out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace convert {

// 8-bit sRGB with straight (not premultiplied) alpha, four bytes a pixel, the top row first,
// any stored orientation (EXIF) already applied. Alpha is 255 where the file carries none.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Readoptions {
  // A header announcing more pixels than this is refused before anything is allocated.
  std::size_t maxpixels = 100'000'000;
  // The box the picture will be fitted into (0 × 0: none). Decoders that can scale while decoding
  // (JPEG's DCT scaling) stop at the smallest size still at least twice this box.
  int boxwidth = 0;
  int boxheight = 0;
};

struct Readresult {
  Picture picture;
  std::string error;  // empty on success, else one line (no file name, no trailing newline)
  explicit operator bool() const { return error.empty(); }
};

Readresult readpicture(std::span<const std::uint8_t> bytes, const Readoptions& options = {});
// The whole of a regular file, or of standard input for "-", into `bytes`; a folder, pipe or
// device is refused rather than read (it may never end), and so is anything longer than `limit`
// ("file too large for `what`"). Empty, or one line saying why not.
std::string readwhole(const std::string& path, std::uint64_t limit, const std::string& what,
                      std::vector<std::uint8_t>& bytes);
// The file's bytes (standard input's for "-") through readpicture(); a missing or unreadable
// file is an error too.
Readresult readpicturefile(const std::string& path, const Readoptions& options = {});

}  // namespace convert

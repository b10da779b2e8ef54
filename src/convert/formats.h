// The picture formats behind readpicture(), one decoder each, and what the decoders share. A
// new format is one more decoder file and one more row in the table of picture.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/decoded.h"

namespace convert::formats {

using Bytes = std::span<const std::uint8_t>;

struct Format {
  std::string_view name;  // as error lines name it: "PNG"
  // Whether `bytes` begin as a file of this format does (they may be shorter than any magic).
  bool (*sniff)(Bytes bytes);
  // The whole file to a picture, or an error line that does not name the format yet.
  Readresult (*decode)(Bytes bytes, const Readoptions& options);
};

// The picture in `bytes` by the first format of `table` that knows them, or why not (naming the
// format, or every format of the table when none knows them). readpicture() is readwith(all()),
// all() being declared with readpicture() in picture.h.
Readresult readwith(std::span<const Format> table, Bytes bytes, const Readoptions& options);

// Whether `bytes` begin with `magic`.
bool startswith(Bytes bytes, std::string_view magic);

// Empty when a picture of `width` × `height` may be allocated under `options`, else the error
// line. Checked on the sizes a header announces, before any pixel memory is taken.
std::string checksize(std::uint64_t width, std::uint64_t height, const Readoptions& options);
// A picture of that size (already checked), every pixel transparent black.
Picture blank(int width, int height);
// A result holding only the error line `why`.
Readresult failure(std::string why);

// The stored picture turned as the EXIF orientation tag (1–8) says it is to be shown.
Picture orient(Picture stored, int orientation);
// The orientation tag of an EXIF block (the TIFF structure after "Exif\0\0" in a JPEG's APP1
// segment), 1 when it carries none; 0 with `why` set when the block cannot be read.
int exiforientation(Bytes tiff, std::string& why);

Readresult png(Bytes bytes, const Readoptions& options);
Readresult jpeg(Bytes bytes, const Readoptions& options);
Readresult gif(Bytes bytes, const Readoptions& options);
Readresult webp(Bytes bytes, const Readoptions& options);
Readresult pnm(Bytes bytes, const Readoptions& options);
Readresult bmp(Bytes bytes, const Readoptions& options);

bool ispng(Bytes bytes);
bool isjpeg(Bytes bytes);
bool isgif(Bytes bytes);
bool iswebp(Bytes bytes);
bool ispnm(Bytes bytes);
bool isbmp(Bytes bytes);

}  // namespace convert::formats

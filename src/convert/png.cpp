// PNG through libpng: every colour type and depth, palettes with tRNS, 16-bit samples and
// interlacing, to 8-bit RGBA. Samples are taken as sRGB whatever gAMA, sRGB or iCCP chunks say,
// as most viewers show them. (Not libpng's simplified reader: it takes 16-bit samples without a
// gAMA chunk for linear light, and misreads interlaced 16-bit pictures.)
//
// libpng reports errors through our handler, which longjmps back to the setjmp of the step that
// called into the library. Each step is a function of its own that holds no object with a
// destructor; the reader's structures belong to an object of the caller, which frees them however
// we leave. Warnings, and the errors libpng lets pass as warnings, are not printed.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "convert/formats.h"

namespace convert::formats {

bool ispng(Bytes bytes) {
  return startswith(bytes, "\x89PNG\r\n\x1A\n");
}

namespace {

struct Reader {
  Bytes bytes;
  std::size_t at = 0;
  char message[160] = {};
  png_structp png = nullptr;
  png_infop info = nullptr;
  explicit Reader(Bytes bytes);
  ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
};

Reader& of(png_structp png) {
  return *static_cast<Reader*>(png_get_error_ptr(png));
}

[[noreturn]] void fail(png_structp png, png_const_charp message) {
  std::snprintf(of(png).message, sizeof of(png).message, "%s", message);
  png_longjmp(png, 1);
}

void warn(png_structp, png_const_charp) {}

void take(png_structp png, png_bytep out, png_size_t n) {
  Reader& r = of(png);
  if (r.bytes.size() - r.at < n) png_error(png, "file cut short");
  std::memcpy(out, r.bytes.data() + r.at, n);
  r.at += n;
}

Reader::Reader(Bytes bytes) : bytes(bytes) {
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, fail, warn);
  if (png) info = png_create_info_struct(png);
  if (!info) return;
  png_set_read_fn(png, this, take);
  // A bad colour profile or a damaged text chunk leaves the pixels whole.
  png_set_benign_errors(png, 1);
}

// The steps. Each returns false, with the message in r.message, when libpng gave up.

bool readhead(Reader& r) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_read_info(r.png, r.info);
  return true;
}

// Every kind of pixel to four 8-bit channels: palettes and tRNS expanded to colours and alpha,
// low depths widened, 16 bits rounded to 8, grey spread over the three colours, alpha added
// where the picture has none.
bool readrows(Reader& r, png_bytepp rows) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_expand(r.png);
  png_set_scale_16(r.png);
  png_set_gray_to_rgb(r.png);
  png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (png_get_rowbytes(r.png, r.info) != std::size_t(png_get_image_width(r.png, r.info)) * 4)
    png_error(r.png, "pixels of an unexpected size");
  png_read_image(r.png, rows);
  return true;
}

}  // namespace

Readresult png(Bytes bytes, const Readoptions& options) {
  Reader reader(bytes);
  if (!reader.info) return failure("out of memory");
  if (!readhead(reader)) return failure(reader.message);
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  if (std::string why = checksize(width, height, options); !why.empty()) return failure(why);
  Readresult r;
  r.picture = blank(int(width), int(height));
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = &r.picture.rgba[std::size_t(y) * width * 4];
  if (!readrows(reader, rows.data())) return failure(reader.message);
  return r;
}

}  // namespace convert::formats

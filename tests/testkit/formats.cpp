#include "testkit/formats.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>  // after <cstdio>: it uses FILE without including it

namespace testkit {
namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

int channels(int colourtype) {
  constexpr int n[] = {1, 0, 3, 1, 2, 0, 4};
  return n[colourtype];
}

// The samples of one row, packed as PNG stores them: below 8 bits the leftmost pixel in the
// highest bits of a byte, 16 bits high byte first.
std::vector<png_byte> packrow(const std::uint16_t* s, std::size_t n, int depth) {
  std::vector<png_byte> row;
  if (depth == 16) {
    for (std::size_t i = 0; i < n; ++i)
      row.insert(row.end(), {png_byte(s[i] >> 8), png_byte(s[i])});
    return row;
  }
  row.assign((n * std::size_t(depth) + 7) / 8, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t bit = i * std::size_t(depth);
    row[bit / 8] = png_byte(row[bit / 8] | s[i] << (8 - depth - int(bit % 8)));
  }
  return row;
}

void pngchunks(png_structp png, png_infop info, int width, int height, const Pngshape& shape) {
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), shape.depth, shape.colourtype,
               shape.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!shape.palette.empty()) {
    std::vector<png_color> plte;
    for (const Colour& c : shape.palette) plte.push_back({c.r, c.g, c.b});
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
  }
  png_color_16 key{};
  if (shape.greykey) key.gray = *shape.greykey;
  if (shape.colourkey)
    key.red = shape.colourkey->r, key.green = shape.colourkey->g, key.blue = shape.colourkey->b;
  if (!shape.palettealpha.empty())
    png_set_tRNS(png, info, shape.palettealpha.data(), int(shape.palettealpha.size()), nullptr);
  else if (shape.greykey || shape.colourkey)
    png_set_tRNS(png, info, nullptr, 0, &key);
  if (shape.srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (shape.filter >= 0) png_set_filter(png, 0, PNG_FILTER_NONE << shape.filter);
  if (shape.idat > 0) png_set_compression_buffer_size(png, shape.idat);
}

// The libpng calls, in a function of their own: libpng longjmps here on an error, past nothing
// that needs destroying.
bool writepng(png_structp png, png_infop info, int width, int height, std::vector<png_bytep>& rows,
              const Pngshape& shape) {
  if (setjmp(png_jmpbuf(png))) return false;
  pngchunks(png, info, width, height, shape);
  png_write_info(png, info);
  if (shape.interlaced) png_set_interlace_handling(png);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

int gifput(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), n);
  return n;
}

// giflib's tables have a power of two entries.
ColorMapObject* gifmap(const std::vector<Colour>& colours) {
  int n = 2;
  while (n < int(colours.size())) n *= 2;
  std::vector<GifColorType> c(std::size_t(n), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < colours.size(); ++i)
    c[i] = GifColorType{colours[i].r, colours[i].g, colours[i].b};
  return GifMakeMapObject(n, c.data());
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "test kit: %s failed\n", what);
  std::abort();
}

void putframe(GifFileType* gif, const Gifframe& f) {
  if (f.transparent >= 0) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
    GifByteType block[4];
    EGifGCBToExtension(&gcb, block);
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK, "GIF extension");
  }
  ColorMapObject* local = f.localmap.empty() ? nullptr : gifmap(f.localmap);
  check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK,
        "GIF frame");
  GifFreeMapObject(local);
  // giflib keeps its copy of a frame's own table until the next frame, and forgets it without
  // freeing it when that frame has none; the rows need no table, so it goes now.
  GifFreeMapObject(gif->Image.ColorMap);
  gif->Image.ColorMap = nullptr;
  // Interlaced: rows 0, 8, 16, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3, ...
  std::vector<int> order;
  const std::vector<std::pair<int, int>> passes =
      f.interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                   : std::vector<std::pair<int, int>>{{0, 1}};
  for (const auto& [first, step] : passes)
    for (int y = first; y < f.height; y += step) order.push_back(y);
  std::vector<GifPixelType> row(std::size_t(f.width));
  for (const int y : order) {
    std::memcpy(row.data(), f.indices.data() + std::size_t(y) * f.width, row.size());
    check(EGifPutLine(gif, row.data(), f.width) == GIF_OK, "GIF line");
  }
}

}  // namespace

std::string png(int width, int height, const std::vector<std::uint16_t>& samples,
                const Pngshape& shape) {
  const std::size_t perrow = std::size_t(width) * channels(shape.colourtype);
  std::vector<std::vector<png_byte>> packed;
  std::vector<png_bytep> rows;
  packed.reserve(std::size_t(height));
  rows.reserve(std::size_t(height));
  for (int y = 0; y < height; ++y)
    packed.push_back(packrow(&samples[y * perrow], perrow, shape.depth));
  for (auto& r : packed) rows.push_back(r.data());
  std::string out;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  png_set_write_fn(p, &out, append, nullptr);
  const bool ok = writepng(p, info, width, height, rows, shape);
  png_destroy_write_struct(&p, &info);
  check(ok, "PNG writer");
  return out;
}

std::string jpeg(int width, int height, const std::vector<std::uint8_t>& samples,
                 const Jpegshape& shape) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);  // exits with a message: only a broken test gets there
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  const bool adobe = shape.space == Jpegspace::adobecmyk || shape.space == Jpegspace::adobeycck;
  const bool ink = adobe || shape.space == Jpegspace::cmyk;
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = ink ? 4 : shape.space == Jpegspace::grey ? 1 : 3;
  c.in_color_space = ink ? JCS_CMYK : shape.space == Jpegspace::grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, shape.quality, TRUE);
  if (shape.space == Jpegspace::adobeycck) jpeg_set_colorspace(&c, JCS_YCCK);
  if (ink) c.write_Adobe_marker = adobe;
  if (shape.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (!shape.app1.empty())
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(shape.app1.data()),
                      unsigned(shape.app1.size()));
  const std::size_t stride = std::size_t(width) * std::size_t(c.input_components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + stride * c.next_scanline);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string exif(int orientation, bool bigendian) {
  std::string t("Exif\0\0", 6);
  const auto u16 = [&](unsigned v) {
    const char hi = char(v >> 8), lo = char(v & 0xFF);
    t += bigendian ? std::string{hi, lo} : std::string{lo, hi};
  };
  const auto u32 = [&](unsigned v) {
    bigendian ? (u16(v >> 16), u16(v & 0xFFFF)) : (u16(v & 0xFFFF), u16(v >> 16));
  };
  t += bigendian ? "MM" : "II";
  u16(42);
  u32(8);  // the first directory follows the header
  u16(2);
  u16(0x010F), u16(2), u32(4), t.append("Cam", 4);  // the camera's maker, 4 ASCII bytes
  u16(0x0112), u16(3), u32(1), u16(unsigned(orientation)), u16(0);
  u32(0);  // no further directory
  return t;
}

std::string gif(int screenwidth, int screenheight, const std::vector<Colour>& globalmap,
                const std::vector<Gifframe>& frames) {
  std::string out;
  int error = 0;
  GifFileType* g = EGifOpen(&out, gifput, &error);
  check(g != nullptr, "GIF writer");
  EGifSetGifVersion(g, true);
  ColorMapObject* global = globalmap.empty() ? nullptr : gifmap(globalmap);
  check(EGifPutScreenDesc(g, screenwidth, screenheight, 8, 0, global) == GIF_OK, "GIF screen");
  GifFreeMapObject(global);
  for (const Gifframe& f : frames) putframe(g, f);
  check(EGifCloseFile(g, &error) == GIF_OK, "GIF close");
  return out;
}

std::string webp(int width, int height, const std::vector<std::uint8_t>& rgba, bool lossless) {
  std::uint8_t* data = nullptr;
  const std::size_t n = lossless
                            ? WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data)
                            : WebPEncodeRGBA(rgba.data(), width, height, width * 4, 95, &data);
  check(n > 0, "WebP writer");
  std::string out(reinterpret_cast<char*>(data), n);
  WebPFree(data);
  return out;
}

std::string webpanimation(int width, int height,
                          const std::vector<std::vector<std::uint8_t>>& frames) {
  WebPAnimEncoderOptions options;
  WebPConfig config;
  check(WebPAnimEncoderOptionsInit(&options) && WebPConfigInit(&config), "WebP versions");
  config.lossless = 1;
  // Every frame whole, so that the second cannot be told from the first by the encoder.
  options.allow_mixed = 0;
  options.minimize_size = 0;
  options.kmin = 1, options.kmax = 1;
  WebPAnimEncoder* e = WebPAnimEncoderNew(width, height, &options);
  check(e != nullptr, "WebP animation writer");
  int at = 0;
  for (const auto& rgba : frames) {
    WebPPicture p;
    check(WebPPictureInit(&p), "WebP picture");
    p.use_argb = 1, p.width = width, p.height = height;
    check(
        WebPPictureImportRGBA(&p, rgba.data(), width * 4) && WebPAnimEncoderAdd(e, &p, at, &config),
        "WebP frame");
    WebPPictureFree(&p);
    at += 100;
  }
  WebPData data;
  WebPDataInit(&data);
  check(WebPAnimEncoderAdd(e, nullptr, at, nullptr) && WebPAnimEncoderAssemble(e, &data),
        "WebP animation");
  std::string out(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(e);
  return out;
}

std::string pnm(char kind, int width, int height, int maxval,
                const std::vector<std::uint16_t>& samples) {
  const bool bitmap = kind == '1' || kind == '4', raw = kind >= '4';
  const int perpixel = kind == '3' || kind == '6' ? 3 : 1;
  std::string out = std::string("P") + kind + "\n# written by the test kit\n" +
                    std::to_string(width) + " " + std::to_string(height) + "\n";
  if (!bitmap) out += std::to_string(maxval) + "\n";
  const std::size_t perrow = std::size_t(width) * perpixel;
  for (int y = 0; y < height; ++y) {
    const std::uint16_t* s = &samples[y * perrow];
    if (kind == '4') {
      std::vector<std::uint16_t> bits(s, s + perrow);
      const auto row = packrow(bits.data(), perrow, 1);
      out.append(row.begin(), row.end());
    } else if (raw) {
      for (std::size_t i = 0; i < perrow; ++i) {
        if (maxval > 255) out += char(s[i] >> 8);
        out += char(s[i] & 0xFF);
      }
    } else {
      for (std::size_t i = 0; i < perrow; ++i) out += std::to_string(s[i]) + " ";
      out += "\n";
    }
  }
  return out;
}

}  // namespace testkit

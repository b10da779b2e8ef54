// WebP through libwebp: lossy, lossless, with or without alpha, decoded straight into the
// picture's memory once the header's size has passed the limit. Of an animation, the first frame
// as libwebp's animation decoder composes it on the canvas, as for GIF.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "convert/formats.h"

namespace convert::formats {

bool iswebp(Byteview bytes) {
  return bytes.size() >= 12 && startswith(bytes, "RIFF") && startswith(bytes.subspan(8), "WEBP");
}

namespace {

std::string why(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature libwebp does not read";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "file cut short";
    default:
      return "bad data";
  }
}

struct Animationdelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

// The canvas, whose size has passed the limit, with the first frame drawn on it.
Pictureread firstframe(Byteview bytes, int width, int height) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return failure("libwebp of another version");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  const std::unique_ptr<WebPAnimDecoder, Animationdelete> d(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!d || !WebPAnimDecoderGetInfo(d.get(), &info)) return failure("bad animation");
  if (info.canvas_width != unsigned(width) || info.canvas_height != unsigned(height))
    return failure("animation canvas of two sizes");
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(d.get(), &canvas, &timestamp)) return failure("bad first frame");
  Pictureread r;
  r.picture = blank(width, height);
  std::memcpy(r.picture.rgba.data(), canvas, r.picture.rgba.size());
  return r;
}

}  // namespace

Pictureread webp(Byteview bytes, const Readoptions& options) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return failure("libwebp of another version");
  if (const VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
      s != VP8_STATUS_OK)
    return failure(why(s));
  const int width = config.input.width, height = config.input.height;
  if (std::string e = checksize(std::uint64_t(width), std::uint64_t(height), options); !e.empty())
    return failure(e);
  if (config.input.has_animation) return firstframe(bytes, width, height);
  Pictureread r;
  r.picture = blank(width, height);
  WebPRGBABuffer& out = config.output.u.RGBA;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  out.rgba = r.picture.rgba.data();
  out.stride = width * 4;
  out.size = r.picture.rgba.size();
  if (const VP8StatusCode s = WebPDecode(bytes.data(), bytes.size(), &config); s != VP8_STATUS_OK)
    return failure(why(s));
  return r;
}

}  // namespace convert::formats

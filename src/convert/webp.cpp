// WebP through libwebp: lossy, lossless, with or without alpha, decoded straight into the
// picture's memory once the header's size has passed the limit.
#include <webp/decode.h>

#include "convert/formats.h"

namespace convert::formats {

bool iswebp(Bytes bytes) {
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

}  // namespace

Readresult webp(Bytes bytes, const Readoptions& options) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return failure("libwebp of another version");
  if (const VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
      s != VP8_STATUS_OK)
    return failure(why(s));
  if (config.input.has_animation) return failure("animated WebP is not read");
  const int width = config.input.width, height = config.input.height;
  if (std::string e = checksize(std::uint64_t(width), std::uint64_t(height), options); !e.empty())
    return failure(e);
  Readresult r;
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

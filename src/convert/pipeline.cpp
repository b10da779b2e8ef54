// The stages in order, with the fitted picture kept between renders.
#include "convert/pipeline.h"

namespace convert {

namespace {

bool same(const Fitoptions& a, const Fitoptions& b) {
  return a.boxwidth == b.boxwidth && a.boxheight == b.boxheight && a.mode == b.mode &&
         a.enlarge == b.enlarge;
}

Bits tonehalftone(Linear linear, const Settings& settings) {
  tone(linear, settings.tone);
  return halftone(linear, settings.halftone);
}

}  // namespace

Pipeline::Pipeline(Picture picture) : picture(std::move(picture)) {}

const Bits& Pipeline::render(const Settings& settings) {
  if (!fitted || !same(*fitted, settings.fit)) {
    linear = fit(picture, settings.fit);
    fitted = settings.fit;
  }
  bits = tonehalftone(linear, settings);
  return bits;
}

Bits convertpicture(const Picture& picture, const Settings& settings) {
  return tonehalftone(fit(picture, settings.fit), settings);
}

}  // namespace convert

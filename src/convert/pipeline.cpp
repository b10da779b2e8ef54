// The stages in order, with the fitted picture kept between renders.
#include "convert/pipeline.h"

namespace convert {

namespace {

bool same(const Fitoptions& a, const Fitoptions& b) {
  return a.boxwidth == b.boxwidth && a.boxheight == b.boxheight && a.mode == b.mode &&
         a.enlarge == b.enlarge && a.coverage == b.coverage;
}

Bits tonehalftone(Linear linear, const Settings& settings) {
  tone(linear, settings.tone);
  return halftone(linear, settings.halftone);
}

// Enough for every fit mode of every model's screens; past it the oldest fit goes.
constexpr std::size_t keptfits = 24;

}  // namespace

Pipeline::Pipeline(Picture picture) : picture(std::move(picture)) {}

const Linear& Pipeline::fitted(const Fitoptions& options) {
  for (const auto& [made, linear] : fits)
    if (same(made, options)) return linear;
  if (fits.size() == keptfits) fits.erase(fits.begin());
  fits.emplace_back(options, fit(picture, options));
  return fits.back().second;
}

void Pipeline::prepare(const Fitoptions& options) {
  fitted(options);
}

const Bits& Pipeline::render(const Settings& settings) {
  bits = tonehalftone(fitted(settings.fit), settings);
  return bits;
}

Bits convertfitted(Linear fitted, const Settings& settings) {
  return tonehalftone(std::move(fitted), settings);
}

Bits convertpicture(const Picture& picture, const Settings& settings) {
  return tonehalftone(fit(picture, settings.fit), settings);
}

}  // namespace convert

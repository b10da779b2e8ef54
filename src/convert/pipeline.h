// The converter's stages in order, for front ends that convert one picture again and again with
// changing settings (the live preview, the web page): the picture is fitted once per fit setting
// and re-toned and re-halftoned for every other change.
#pragma once

#include <optional>

#include "convert/fit.h"
#include "convert/halftone.h"
#include "convert/picture.h"
#include "convert/tone.h"

namespace convert {

struct Settings {
  Fitoptions fit;
  Toneoptions tone;
  Halftoneoptions halftone;
};

class Pipeline {
 public:
  explicit Pipeline(Picture picture);
  // The picture fitted, toned and halftoned with `settings`.
  const Bits& render(const Settings& settings);

 private:
  Picture picture;
  std::optional<Fitoptions> fitted;  // the fit options `linear` was made with
  Linear linear;
  Bits bits;
};

// fit, tone and halftone once.
Bits convertpicture(const Picture& picture, const Settings& settings);

}  // namespace convert

// vexorin --show: the converter with a screen. Each picture is shown as the chosen calculator
// would show it, true to size on the calculator-look background, and every setting is one key
// away; a save writes the file the converter would write for the same settings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/models.h"
#include "convert/pipeline.h"
#include "image.h"
#include "vscreen.h"

namespace show {

// The background's panel (record 1 of the picture library, drawn by tools/background.py): as
// large as the largest calculator screen, 240 x 128, so that every model's screen fits at 1:1.
inline constexpr int panelx = 40;
inline constexpr int panely = 16;
inline constexpr int panelw = 240;
inline constexpr int panelh = 128;
// The two lines of text under the panel: the picture, then the halftone's settings.
inline constexpr int statusx = 11;
inline constexpr int statusy = 150;
inline constexpr int settingsy = 158;
inline constexpr int textcolumns = 50;
inline constexpr std::int16_t backgroundrecord = 1;

struct Options {
  std::vector<std::string> pictures;
  convert::Settings settings;             // as the command line set them
  const convert::Model* model = nullptr;  // null: the first of the table, the TI-92
  bool fullscreen = false;  // the box is the model's whole screen, not its graph screen
  bool sized = false;       // the box was given (--size) and stays when the model changes
};

// What a save did: the file written and its size, or one line saying why nothing was written.
struct Saved {
  std::string path;
  std::uintmax_t bytes = 0;
  std::string error;
};
// Writes the picture file for the picture at `picture` as the converter does for these bits
// and this model.
using Saver = std::function<Saved(const std::string& picture, const convert::Bits& bits,
                                  const convert::Model& model)>;

// The preview's state and its keys, apart from any display: compose() draws the screen into a
// virtual screen, key() acts on one key code.
class Show {
 public:
  Show(Options options, Saver saver);

  void compose(Vscreen v);
  // Acts on one key as pc::getkey() gives it; false when the key ends the preview.
  bool key(int code);

  const convert::Settings& settings() const { return options.settings; }
  const convert::Model& model() const { return *options.model; }
  // The picture shown, halftoned with the current settings; null when it cannot be read.
  const convert::Bits* bits();
  // The two status lines.
  std::string pictureline();
  std::string settingsline();
  // One line `NAME: why` for each picture that could not be read.
  const std::vector<std::string>& failures() const { return failed; }

 private:
  void open(std::size_t index);
  void changemodel(int step);
  void save();
  void drawpicture(Vscreen& v);
  void drawkeys(Vscreen& v);

  struct Savedas {
    std::string model;
    convert::Bits bits;
  };

  Options options;
  Saver saver;
  Image screen;  // the preview's background
  std::size_t current = 0;
  std::optional<convert::Pipeline> pipeline;
  std::string readerror;                      // why the current picture cannot be shown
  std::vector<std::optional<Savedas>> saved;  // what was last saved for each picture
  std::vector<std::string> failed;
  std::string note;
  bool help = false;
  bool extended = false;  // the next code is an extended key's scan code
};

// The whole preview on the current backend, from the first picture to Esc; returns the exit
// status: 1 if a picture could not be read, else 0.
int showpictures(Options options, const Saver& saver);

}  // namespace show

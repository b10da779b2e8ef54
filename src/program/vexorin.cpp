// The driver: title screen, the file-name prompt, and the per-file cycle of conversion, preview
// and command keys, ending with exactly one last line in text mode.
#include "program/vexorin.h"

#include <cstring>
#include <optional>
#include <string>

#include "platform/pc.h"
#include "program/fgeti.h"
#include "program/readbmp.h"
#include "program/save92i.h"
#include "program/screens.h"

namespace {

constexpr int esc = 27;
constexpr std::size_t namebuffer = 80;

const char farewelltitle[] = "Thank you for using Vexorin. Come back with a picture any time.";
const char farewellpreview[] = "Thank you for using Vexorin. Enjoy your pictures on the TI-92.";

// Switches to text mode and prints the program's last line.
int finish(const std::string& line, int status) {
  set(0);
  pc::write(line);
  pc::endline();
  return status;
}

// The typed word fits `filename` when the whole word and, once its extension is replaced by a
// four-character one, the completed name with its terminating zero stay within 80 bytes. The
// extension is cut at the first '.' or ' ' of the last path component.
// A NUL would cut the name short without a word: no name holds one.
bool fits(const std::string& word) {
  if (word.size() >= namebuffer || word.find('\0') != std::string::npos) return false;
  const std::size_t base = word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1;
  const std::size_t cut = std::min(word.find_first_of(". ", base), word.size());
  return cut + 4 < namebuffer;
}

enum class Next { prompt, end };

// The background picture, record 0 of the program's library; without it the screens are plain
// white.
Image background() {
  Image screen;
  screen.gen(pc::datafile("vexorin.tpk").c_str(), 0);
  return screen;
}

struct Driver {
  std::int16_t in = 0;
  std::int16_t sense = 170;
  Image screen = background();
  Vscreen v;  // after the background, as the program starts
  char filename[namebuffer] = {};
  File file;
  Raster r;
  std::uint16_t checksum = 0;
  int status = 0;

  // Closes the bitmap and releases the raster: every command key that leaves the preview.
  void release() {
    file.reset();
    r = Raster{};
  }

  Next end(const std::string& line, int code) {
    release();
    status = finish(line, code);
    return Next::end;
  }

  std::optional<Next> convert();
  Next cycle();
  Next prompt();
};

// Runs readbmp; on failure ends the program with its message.
std::optional<Next> Driver::convert() {
  std::string why;
  switch (readbmp(filename, sense, in, file, r, checksum, why)) {
    case Readresult::ok:
      return std::nullopt;
    case Readresult::notfound:
      return end(std::string("The file \"") + filename + "\" could not be found", 1);
    case Readresult::badsize:
      return end(std::string(filename) + " is not a valid size for a .92i file", 1);
    case Readresult::unreadable:
      return end(why, 1);
    case Readresult::nomemory:
      break;
  }
  return end(std::string("Not enough ram to convert ") + filename, 1);
}

// Convert, show, and act on command keys until one leaves the preview.
Next Driver::cycle() {
  for (;;) {
    if (auto stop = convert()) return *stop;
    showpreview(v, screen, r);
    bool again = false;
    while (!again) {
      switch (pc::getkey()) {
        case 'i':
        case 'I':
          in = in == 1 ? 0 : 1;
          again = true;
          break;
        case '-':
          sense = static_cast<std::int16_t>(sense - 1);  // wraps at the 16-bit ends
          again = true;
          break;
        case '+':
        case '=':
          sense = static_cast<std::int16_t>(sense + 1);
          again = true;
          break;
        case 's': {
          file.reset();
          const std::string failed = save92i(filename, r, checksum);
          if (!failed.empty()) {
            pc::write(failed);
            pc::endline();
          }
          again = true;
          break;
        }
        case 'l':
          release();
          return Next::prompt;
        case esc:
        case pc::endofinput:
          return end(farewellpreview, 0);
        default:
          break;  // other keys, and the 0 ahead of an extended key, do nothing
      }
    }
    release();
  }
}

// Asks for a bitmap's name until one fits, then converts it.
Next Driver::prompt() {
  set(0);
  for (;;) {
    pc::write("filename(.bmp)>");
    const auto word = pc::getword();
    if (!word) return end(farewelltitle, 0);
    if (fits(*word)) {
      std::memcpy(filename, word->c_str(), word->size() + 1);
      break;
    }
    pc::write(word->find('\0') == std::string::npos
                  ? "That name is too long: at most 79 characters, 75 before the extension."
                  : "That name holds a NUL character, which no file name can.");
    pc::endline();
  }
  char* base = std::strrchr(filename, '/');
  addext(base ? base + 1 : filename, ".bmp");
  set(1);
  return cycle();
}

// Title keys: only Esc and a lower-case 'l' act.
bool titlekeys() {
  for (;;) {
    const int key = pc::getkey();
    if (key == 'l') return true;
    if (key == esc || key == pc::endofinput) return false;
  }
}

}  // namespace

int vexorin() {
  Driver d;
  if (d.v.getvirt() == 0) return 1;  // the constructor has said there is not enough memory
  set(1);
  showtitle(d.v, d.screen);
  if (!titlekeys()) return finish(farewelltitle, 0);
  while (d.prompt() == Next::prompt) {
  }
  return d.status;
}

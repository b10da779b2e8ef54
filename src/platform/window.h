// The pieces of the window display that need no window: the console font, the keyboard as a DOS
// program receives it, the 80 x 25 text console with the echo of line input, the scaling, and the
// composition of the 640 x 400 monitor picture. The backend in window.cpp puts them on screen.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/keyboard.h"

namespace pc {

// Both modes fill the same 640 x 400 monitor: mode 13h doubles every pixel, mode 3 shows 80 x 25
// cells of 8 x 16 pixels.
inline constexpr int monitorw = 640;
inline constexpr int monitorh = 400;
inline constexpr int cols = 80;
inline constexpr int rows = 25;
inline constexpr int cellw = 8;
inline constexpr int cellh = 16;

inline constexpr const char* fontpath = "/usr/share/consolefonts/default8x16.psf.gz";

// An 8 x 16 console font in CP437 order: glyph c draws character code c.
struct Font {
  std::array<std::array<std::uint8_t, cellh>, 256> glyphs{};  // row 0 at the top, bit 7 leftmost
  std::array<char32_t, 256> unicode{};                        // what glyph c shows; 0 unknown
  std::unordered_map<char32_t, std::uint8_t> codes;           // a non-ASCII character to its code
};

// A PSF1 font with 16-pixel glyphs, from its bytes or from a gzip file (a plain file reads too).
std::optional<Font> parsepsf(std::string_view bytes, std::string& why);
std::optional<Font> loadfont(const std::string& path, std::string& why);

// CP437 text as UTF-8 for the host's terminal and title bar; codes the font cannot name show '?'.
std::string utf8(std::string_view cp437, const Font& font);
// The other way, for what the program prints: a typed line goes to the program as UTF-8 so that
// names match the host's files, and comes back in messages that the console shows in CP437.
// Characters the font cannot show are left out.
std::string cp437(std::string_view utf8text, const Font& font);

// The DOS key codes an SDL event delivers: characters by their CP437 code, Enter 13, Esc 27,
// Backspace 8, Tab 9, and extended keys as 0 followed by their scan code. Events that are not
// keys, and keys DOS has no code for, give none.
std::vector<int> doskeys(const SDL_Event& e, const Font& font);

// The text screen of mode 3 as the BIOS teletype writes it: a cursor that wraps at column 80 and
// scrolls the screen up from the last row.
class Console {
 public:
  Console() { clear(); }
  void clear();
  // One character: CR, LF, BS, BEL and Tab act as on DOS; any other code is drawn.
  void put(std::uint8_t c);
  void write(std::string_view s);
  // Moves back one cell, to the end of the row above when at column 0, and blanks it.
  void erase();
  std::uint8_t at(int col, int row) const { return cells_[row * cols + col]; }
  int col() const { return x_; }
  int row() const { return y_; }
  std::string rowtext(int row) const;  // without trailing blanks

 private:
  void linefeed();
  std::array<std::uint8_t, cols * rows> cells_{};
  int x_ = 0;
  int y_ = 0;
};

// Line input's echo on the console, which shows it in CP437.
class Consoleecho final : public Echo {
 public:
  Consoleecho(Console& console, const Font& font) : console_(console), font_(font) {}
  int show(std::string_view text) override;
  void rubout(int cells) override;
  void newline() override;
  int column() const override { return console_.col(); }

 private:
  Console& console_;
  const Font& font_;
};

// The integer scale a new window opens at: the largest, up to 3, at which the monitor fits
// `w` x `h`; 1 when even that does not fit.
int startscale(int w, int h);
// Where a picture of picw x pich goes in a w x h drawable: the largest integer scale that fits,
// centred. Only a drawable smaller than the picture gets a fractional scale, with the aspect
// kept. The monitor is the picture unless a true-colour frame is shown.
SDL_Rect fit(int w, int h, int picw = monitorw, int pich = monitorh);

// The monitor picture as 0xAARRGGBB pixels, 640 x 400: display memory through the palette in
// mode 13h, else the console in light grey on black with the cursor when `cursor` is set.
void compose(std::uint8_t mode, const std::uint8_t* vram, const Console& console, const Font& font,
             bool cursor, std::uint32_t* out);

}  // namespace pc

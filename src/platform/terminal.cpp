// The terminal backend: text mode is the terminal itself, graphics mode is the alternate screen
// showing display memory in 24-bit colour (the whole frame as half-block cells where it fits 1:1,
// else the focus the front end named, with its words), and the keyboard is read raw, byte by
// byte. Whatever it changes in the terminal is put back on every way out: the normal
// end, exit(), and every signal that ends a program, a crash's included (endsignals). Stopped
// from outside (SIGTSTP), it gives the terminal back while it waits and takes it again when it
// goes on (SIGCONT). SIGKILL leaves no way to act, so each start first puts right what a killed
// run may have left: the alternate screen on, the cursor hidden.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/keyboard.h"
#include "platform/pc.h"
#include "platform/terminal.h"

namespace pc {
namespace {

// --- keys --------------------------------------------------------------------------------------

constexpr std::uint8_t del = 0x7F;

// xterm's modifier parameter is 1 plus Shift 1, Alt 2, Ctrl 4.
Modifiers modifiers(int parameter) {
  const int m = parameter - 1;
  return {(m & 1) != 0, (m & 4) != 0, (m & 2) != 0};
}

// The numbers of a CSI sequence's parameters, 0 where one is left out.
std::vector<int> numbers(const std::string& params) {
  std::vector<int> n{0};
  for (char c : params) {
    if (c == ';') {
      n.push_back(0);
    } else if (c >= '0' && c <= '9') {
      n.back() = std::min(n.back() * 10 + (c - '0'), 9999);
    }
  }
  return n;
}

Key function(int n) {
  return static_cast<Key>(static_cast<int>(Key::f1) + n);
}

// The key of "Esc [ n ~": the VT220 editing keys and function keys (and rxvt's Home and End).
std::optional<Key> tildekey(int n) {
  switch (n) {
    case 1:
    case 7:
      return Key::home;
    case 2:
      return Key::insert;
    case 3:
      return Key::remove;
    case 4:
    case 8:
      return Key::end;
    case 5:
      return Key::pageup;
    case 6:
      return Key::pagedown;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return function(n - 11);
  if (n >= 17 && n <= 21) return function(n - 12);
  if (n == 23 || n == 24) return function(n - 13);
  return std::nullopt;
}

// The key a CSI or SS3 sequence ends with, by its final byte.
std::optional<Key> finalkey(char final) {
  switch (final) {
    case 'A':
      return Key::up;
    case 'B':
      return Key::down;
    case 'C':
      return Key::right;
    case 'D':
      return Key::left;
    case 'H':
      return Key::home;
    case 'F':
      return Key::end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function(final - 'P');
    default:
      return std::nullopt;
  }
}

void extended(std::uint8_t scan, std::vector<int>& out) {
  out.push_back(0);
  out.push_back(scan);
}

}  // namespace

void Keyparser::feed(std::uint8_t byte, std::vector<int>& out) {
  switch (state_) {
    case State::ground:
      if (byte == keyesc) {
        state_ = State::escape;
      } else {
        out.push_back(byte == del ? keybackspace : byte);
      }
      return;
    case State::escape:
      if (byte == '[') {
        state_ = State::csi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::ss3;
      } else if (byte == keyesc) {
        out.push_back(keyesc);  // the second Esc may begin a sequence of its own
      } else if (const std::uint8_t scan = altscan(byte)) {
        extended(scan, out);
        state_ = State::ground;
      } else {
        out.push_back(keyesc);
        state_ = State::ground;
        feed(byte, out);
      }
      return;
    case State::csi:
      if (byte == '[' && params_.empty()) {
        state_ = State::linux;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < 32) params_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::ground;
        finishcsi(static_cast<char>(byte), out);
      } else {  // a control byte cuts the sequence short: the sequence is dropped, the byte kept
        state_ = State::ground;
        feed(byte, out);
      }
      return;
    case State::ss3:
      state_ = State::ground;
      if (const auto k = finalkey(static_cast<char>(byte))) extended(scancode(*k, {}), out);
      return;
    case State::linux:  // the Linux console's F1 to F5: Esc [ [ A to E
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') extended(scancode(function(byte - 'A'), {}), out);
      return;
  }
}

// Sequences of no key (private parameters, mouse and focus reports, unknown finals) are dropped
// whole, so that none of their bytes reaches the program as typed characters.
void Keyparser::finishcsi(char final, std::vector<int>& out) {
  if (params_.find_first_of("<=>?") != std::string::npos) return;
  const std::vector<int> n = numbers(params_);
  const int modifier = n.size() > 1 ? n[1] : 1;
  if (final == 'Z') {
    extended(shifttab, out);
  } else if (const auto k = final == '~' ? tildekey(n[0]) : finalkey(final)) {
    extended(scancode(*k, modifiers(modifier)), out);
  }
}

void Keyparser::flush(std::vector<int>& out) {
  if (state_ == State::escape) out.push_back(keyesc);
  state_ = State::ground;
}

// --- line input --------------------------------------------------------------------------------

namespace {
constexpr int tabstop = 8;
}

// A Tab moves to the next stop; the bytes after the first of a UTF-8 character take no cell of
// their own.
int Ttyecho::show(std::string_view text) {
  int cells = 0;
  if (text == "\t") {
    cells = tabstop - column_ % tabstop;
    out_.append(static_cast<std::size_t>(cells), ' ');
  } else {
    out_ += text;
    for (const char c : text) cells += c != '\a' && (static_cast<std::uint8_t>(c) & 0xC0) != 0x80;
  }
  column_ += cells;
  return cells;
}

void Ttyecho::rubout(int cells) {
  for (int i = 0; i < cells; ++i) out_ += "\b \b";
  column_ -= cells;
}

void Ttyecho::newline() {
  out_ += '\n';  // the terminal's output processing makes it CR LF
  column_ = 0;
}

// --- the frame on a terminal -------------------------------------------------------------------

Fit fitframe(int cols, int rows) {
  if (cols >= screenw && rows * 2 >= screenh) return {screenw, screenh};
  Fit f;
  if (cols * screenh <= rows * 2 * screenw) {  // the width limits
    f.w = cols;
    f.h = cols * screenh / screenw;
  } else {
    f.h = rows * 2;
    f.w = f.h * screenw / screenh;
  }
  f.h &= ~1;
  if (f.w < 1 || f.h < 2) return {};
  return f;
}

namespace {

// Brightness of each palette colour, in the proportions the eye gives red, green and blue.
const std::array<int, 256>& brightness() {
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i)
      t[i] = 299 * palette[i].r + 587 * palette[i].g + 114 * palette[i].b;
    return t;
  }();
  return table;
}

}  // namespace

std::vector<std::uint8_t> downsample(const std::uint8_t* frame, Fit fit) {
  return downsample(frame, Focus{0, 0, screenw, screenh, {}, {}}, fit);
}

std::vector<std::uint8_t> downsample(const std::uint8_t* frame, const Focus& area, Fit fit) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(fit.w) * fit.h);
  if (fit.w == area.w && fit.h == area.h) {
    for (int y = 0; y < fit.h; ++y)
      std::copy_n(frame + (area.y + y) * screenw + area.x, fit.w, out.begin() + y * fit.w);
    return out;
  }
  const auto& light = brightness();
  for (int j = 0; j < fit.h; ++j) {
    const int y0 = area.y + j * area.h / fit.h, y1 = area.y + (j + 1) * area.h / fit.h;
    for (int i = 0; i < fit.w; ++i) {
      const int x0 = area.x + i * area.w / fit.w, x1 = area.x + (i + 1) * area.w / fit.w;
      std::uint8_t darkest = frame[y0 * screenw + x0];
      int least = light[darkest];
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t c = frame[y * screenw + x];
          if (light[c] < least) darkest = c, least = light[c];
        }
      }
      out[static_cast<std::size_t>(j) * fit.w + i] = darkest;
    }
  }
  return out;
}

namespace {

// Dark: less than half as bright as white, in the units of brightness().
constexpr int halfbright = 255 * 1000 / 2;

// The frame's pixels in `area` as 1 dark, 0 light, and -1 outside the area.
class Darkmap {
 public:
  Darkmap(const std::uint8_t* frame, const Focus& area) : frame_(frame), area_(area) {}
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= area_.w || y >= area_.h) return -1;
    return brightness()[colour(x, y)] < halfbright;
  }
  std::uint8_t colour(int x, int y) const { return frame_[(area_.y + y) * screenw + area_.x + x]; }

 private:
  const std::uint8_t* frame_;
  Focus area_;
};

// A pixel that a reduction by tone alone would lose: one of a line a pixel wide, or a dark dot
// alone in the light of the two pixels around it. A line's pixel has the other colour on both
// sides across it (left and right, or above and below) and is joined to exactly two pixels of
// its own colour that do not touch each other, the line going on both ways (one, where it meets
// the area's edge); a dithered texture's pixels touch none, one, or many. Its colour, 1 dark or
// 0 light, or -1 when it is none.
int feature(const Darkmap& m, int x, int y) {
  const int c = m.at(x, y);
  auto other = [&](int dx, int dy) { return m.at(x + dx, y + dy) != c; };
  const bool thin = (other(-1, 0) && other(1, 0)) || (other(0, -1) && other(0, 1));
  if (!thin) {
    return -1;
  }
  int joined = 0, first[2] = {0, 0}, second[2] = {0, 0};
  bool edge = false;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int v = m.at(x + dx, y + dy);
      edge = edge || v < 0;
      if ((dx || dy) && v == c) {
        int* slot = joined == 0 ? first : second;
        slot[0] = dx, slot[1] = dy;
        ++joined;
      }
    }
  }
  const bool apart = std::abs(first[0] - second[0]) > 1 || std::abs(first[1] - second[1]) > 1;
  // Around it, two pixels every way, no more of its colour than a line through it holds.
  int near = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) near += m.at(x + dx, y + dy) == c;
  if (near > 5) return -1;
  if ((joined == 2 && apart) || (joined == 1 && edge)) return c;
  return c == 1 && near == 1 ? 1 : -1;
}

}  // namespace

std::vector<std::uint8_t> reducefocus(const std::uint8_t* frame, const Focus& area, Fit fit) {
  if (fit.w == area.w && fit.h == area.h) return downsample(frame, area, fit);
  const Darkmap m(frame, area);
  const auto& light = brightness();
  const std::size_t n = static_cast<std::size_t>(fit.w) * fit.h;
  std::vector<float> tone(n);    // the share of dark pixels
  std::vector<int> keep(n, -1);  // a feature's colour, to be kept whatever the tone
  std::vector<std::uint8_t> darkc(n, 0), lightc(n, 15);
  std::vector<char> hasdark(n, 0), haslight(n, 0);
  for (int j = 0; j < fit.h; ++j) {
    const int y0 = j * area.h / fit.h, y1 = std::max(y0 + 1, (j + 1) * area.h / fit.h);
    for (int i = 0; i < fit.w; ++i) {
      const int x0 = i * area.w / fit.w, x1 = std::max(x0 + 1, (i + 1) * area.w / fit.w);
      const std::size_t at = static_cast<std::size_t>(j) * fit.w + i;
      int dark = 0, all = 0, features[2] = {0, 0};
      for (int y = y0; y < std::min(y1, area.h); ++y) {
        for (int x = x0; x < std::min(x1, area.w); ++x) {
          const std::uint8_t c = m.colour(x, y);
          ++all;
          if (m.at(x, y) == 1) {
            ++dark;
            if (!hasdark[at] || light[c] < light[darkc[at]]) darkc[at] = c;
            hasdark[at] = 1;
          } else {
            if (!haslight[at] || light[c] > light[lightc[at]]) lightc[at] = c;
            haslight[at] = 1;
          }
          const int f = feature(m, x, y);
          if (f >= 0) ++features[f];
        }
      }
      tone[at] = all ? static_cast<float>(dark) / static_cast<float>(all) : 0.0f;
      if (features[1] && !features[0]) keep[at] = 1;
      if (features[0] && !features[1]) keep[at] = 0;
    }
  }
  // Floyd-Steinberg over the shares, serpentine; a kept dot passes on its error like any other.
  std::vector<std::uint8_t> out(n);
  for (int j = 0; j < fit.h; ++j) {
    const bool back = j % 2 != 0;
    for (int k = 0; k < fit.w; ++k) {
      const int i = back ? fit.w - 1 - k : k, step = back ? -1 : 1;
      const std::size_t at = static_cast<std::size_t>(j) * fit.w + i;
      const bool dark = keep[at] >= 0 ? keep[at] == 1 : tone[at] >= 0.5f;
      const float err = tone[at] - (dark ? 1.0f : 0.0f);
      auto spread = [&](int di, int dj, float w) {
        const int x = i + di, y = j + dj;
        if (x >= 0 && x < fit.w && y < fit.h)
          tone[static_cast<std::size_t>(y) * fit.w + x] += err * w;
      };
      spread(step, 0, 7.0f / 16);
      spread(-step, 1, 3.0f / 16);
      spread(0, 1, 5.0f / 16);
      spread(step, 1, 1.0f / 16);
      out[at] = dark ? (hasdark[at] ? darkc[at] : 0) : (haslight[at] ? lightc[at] : 15);
    }
  }
  return out;
}

namespace {

constexpr std::string_view upperhalf = "\u2580";
constexpr std::string_view lowerhalf = "\u2584";
constexpr Rgb black{0, 0, 0};
constexpr Rgb statuscolour{170, 170, 170};

bool same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

void number(std::string& out, int n) {
  char digits[12];
  const auto r = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, r.ptr);
}

// Writes cells left to right, setting a colour only where it differs from the cell before.
class Cellwriter {
 public:
  explicit Cellwriter(std::string& out) : out_(out) {}

  void cell(Rgb top, Rgb bottom) {
    // A cell of one colour is a blank on it, never a full block over another colour: a font's
    // block may leave a seam, and the colour behind it would show there (at the end of a row it
    // would run on into the next row's margin, as the colours carry over).
    if (same(top, bottom)) {
      colours(known_ ? fg_ : top, top);
      out_ += ' ';
      return;
    }
    // Upper half: top in the foreground. Lower half: the other way round.
    const int upper = known_ ? !same(fg_, top) + !same(bg_, bottom) : 2;
    const int lower = known_ ? !same(fg_, bottom) + !same(bg_, top) : 2;
    if (upper <= lower) {
      colours(top, bottom);
      out_ += upperhalf;
    } else {
      colours(bottom, top);
      out_ += lowerhalf;
    }
  }

  void text(std::string_view c, Rgb fg) {
    colours(fg, black);
    out_ += c;
  }

  void glyph(Rgb fg, Rgb bg, std::string_view g) {
    colours(fg, bg);
    out_ += g;
  }

 private:
  void colours(Rgb fg, Rgb bg) {
    const bool setfg = !known_ || !same(fg, fg_), setbg = !known_ || !same(bg, bg_);
    if (!setfg && !setbg) return;
    out_ += "\033[";
    if (setfg) rgb(38, fg);
    if (setfg && setbg) out_ += ';';
    if (setbg) rgb(48, bg);
    out_ += 'm';
    fg_ = fg;
    bg_ = bg;
    known_ = true;
  }

  void rgb(int which, Rgb c) {
    number(out_, which);
    out_ += ";2;";
    number(out_, c.r);
    out_ += ';';
    number(out_, c.g);
    out_ += ';';
    number(out_, c.b);
  }

  std::string& out_;
  Rgb fg_{}, bg_{};
  bool known_ = false;
};

}  // namespace

namespace {

// Synchronized output (ignored where unknown) shows the frame at once rather than row by row.
constexpr std::string_view syncbegin = "\033[?2026h";
constexpr std::string_view syncend = "\033[0m\033[?2026l";

void moveto(std::string& out, int row) {
  out += "\033[";
  number(out, row + 1);
  out += ";1H";
}

// A row of text on black, from the left or centred, cut at the terminal's edge.
// A UTF-8 character (a file name's) takes one cell, whatever its bytes, and is never cut.
void textrow(Cellwriter& cells, std::string_view text, int cols, bool centred) {
  auto lead = [](char c) { return (static_cast<std::uint8_t>(c) & 0xC0) != 0x80; };
  const int n = static_cast<int>(std::count_if(text.begin(), text.end(), lead));
  int col = centred && n < cols ? (cols - n) / 2 : 0;
  for (int i = 0; i < col; ++i) cells.text(" ", statuscolour);
  for (std::size_t at = 0; at < text.size() && col < cols; ++col) {
    std::size_t end = at + 1;
    while (end < text.size() && !lead(text[end])) ++end;
    cells.text(text.substr(at, end - at), statuscolour);
    at = end;
  }
  for (; col < cols; ++col) cells.text(" ", statuscolour);
}

}  // namespace

namespace {

// The cells of a picture of fit.w x fit.h pixels, `colour(x, y)` each, centred on a black
// terminal of `cols` x `rows` cells, with `status` (when not empty) on the bottom row. A last
// row of pixels alone in its cells has black below it.
template <typename Colour>
std::string encodecells(const Colour& colour, Fit fit, int cols, int rows,
                        const std::string& status) {
  std::string out;
  if (cols < 1 || rows < 1) return out;
  out.reserve(static_cast<std::size_t>(cols) * rows * 4);
  out += syncbegin;
  const int top = (rows - (fit.h + 1) / 2) / 2, left = (cols - fit.w) / 2;
  Cellwriter cells(out);
  for (int row = 0; row < rows; ++row) {
    moveto(out, row);
    if (!status.empty() && row == rows - 1) {
      textrow(cells, status, cols, false);
      continue;
    }
    const int y = (row - top) * 2;
    for (int col = 0; col < cols; ++col) {
      const int x = col - left;
      if (x < 0 || x >= fit.w || y < 0 || y >= fit.h) {
        cells.cell(black, black);
        continue;
      }
      cells.cell(colour(x, y), y + 1 < fit.h ? colour(x, y + 1) : black);
    }
  }
  out += syncend;
  return out;
}

}  // namespace

std::string encodeframe(const std::vector<std::uint8_t>& pixels, Fit fit, int cols, int rows,
                        const std::string& status) {
  const auto colour = [&](int x, int y) {
    return palette[pixels[static_cast<std::size_t>(y) * fit.w + x]];
  };
  return encodecells(colour, fit, cols, rows, status);
}

// --- the focus on a small terminal -------------------------------------------------------------

namespace {

// The quadrant blocks by their lit quarters: upper left 1, upper right 2, lower left 4, lower
// right 8.
constexpr std::string_view quadrants[16] = {
    " ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C", "\u259E", "\u259B",
    "\u2597", "\u259A", "\u2590", "\u259C", "\u2584", "\u2599", "\u259F", "\u2588",
};

// Braille dots 1 to 8 by column and row of the cell, as Unicode numbers them from U+2800.
constexpr std::uint8_t braillebit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

std::string braille(std::uint8_t bits) {
  return {'\xE2', static_cast<char>(0xA0 | bits >> 6), static_cast<char>(0x80 | (bits & 0x3F))};
}

// The focus cut to the screen, so that a careless rectangle reads no byte outside the frame.
Focus inside(Focus f) {
  const int x1 = std::clamp(f.x + f.w, 0, screenw), y1 = std::clamp(f.y + f.h, 0, screenh);
  f.x = std::clamp(f.x, 0, screenw);
  f.y = std::clamp(f.y, 0, screenh);
  f.w = std::max(0, x1 - f.x);
  f.h = std::max(0, y1 - f.y);
  return f;
}

int cellsfor(int dots, int per) {
  return (dots + per - 1) / per;
}

// One cell of the picture: the dots of column `cx`, row `cy`. The fewer kind are the lit dots,
// so that a cell mostly dark reads dark: dark dots on the light pixels' colour where at most half
// are dark, else light dots on the dark pixels' colour. Dots beyond the picture's edge go with the
// light ones.
void dotcell(Cellwriter& cells, const std::vector<std::uint8_t>& px, const Focusfit& ff, int cx,
             int cy) {
  const auto& light = brightness();
  const int high = ff.dots == Dots::braille ? 4 : 2;
  int darkbits = 0, lightbits = 0, dark = 0, inside = 0, darkest = halfbright, lightest = -1;
  std::uint8_t darkc = 0, lightc = 0;
  for (int dy = 0; dy < high; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const int bit = ff.dots == Dots::braille ? braillebit[dy][dx] : 1 << (dy * 2 + dx);
      const int x = cx * 2 + dx, y = cy * high + dy;
      if (x >= ff.fit.w || y >= ff.fit.h) {
        lightbits |= bit;
        continue;
      }
      ++inside;
      const std::uint8_t c = px[static_cast<std::size_t>(y) * ff.fit.w + x];
      if (light[c] < halfbright) {
        darkbits |= bit;
        ++dark;
        if (light[c] < darkest) darkest = light[c], darkc = c;
      } else {
        lightbits |= bit;
        if (light[c] > lightest) lightest = light[c], lightc = c;
      }
    }
  }
  if (lightest < 0) lightc = darkc;  // all dark: solid
  if (dark == 0) darkc = lightc;
  const bool lightdots = dark * 2 > inside;
  const int bits = lightdots ? (lightest < 0 ? 0 : lightbits) : darkbits;
  const std::uint8_t fg = lightdots ? lightc : darkc, bg = lightdots ? darkc : lightc;
  if (ff.dots == Dots::braille) {
    cells.glyph(palette[fg], palette[bg], braille(static_cast<std::uint8_t>(bits)));
  } else {
    cells.glyph(palette[fg], palette[bg], quadrants[bits]);
  }
}

}  // namespace

Focusfit fitfocus(const Focus& focus, int cols, int rows) {
  const int free = rows - focustextrows;
  if (focus.w < 1 || focus.h < 1 || cols < 1 || free < 1) return {};
  if (cellsfor(focus.w, 2) <= cols && cellsfor(focus.h, 2) <= free)
    return {Dots::quadrants, {focus.w, focus.h}, cellsfor(focus.w, 2), cellsfor(focus.h, 2)};
  Fit fit{focus.w, focus.h};
  const int roomw = 2 * cols, roomh = 4 * free;
  if (fit.w > roomw || fit.h > roomh) {
    if (focus.w * roomh >= focus.h * roomw) {  // the width limits
      fit = {roomw, focus.h * roomw / focus.w};
    } else {
      fit = {focus.w * roomh / focus.h, roomh};
    }
    if (fit.w < 1 || fit.h < 1) return {};
  }
  return {Dots::braille, fit, cellsfor(fit.w, 2), cellsfor(fit.h, 4)};
}

std::string encodefocus(const std::uint8_t* frame, const Focus& focus, int cols, int rows,
                        const std::string& status) {
  std::string out;
  if (cols < 1 || rows < 1) return out;
  const Focus area = inside(focus);
  const bool astext = !area.text.empty();
  const Focusfit ff = astext ? Focusfit{} : fitfocus(area, cols, rows);
  const std::vector<std::uint8_t> px =
      astext ? std::vector<std::uint8_t>{} : reducefocus(frame, area, ff.fit);
  // Lines of text stand in the picture's place as a block, its lines aligned on the left.
  const int body =
      astext ? std::min(static_cast<int>(area.text.size()), std::max(0, rows - 3)) : ff.rows;
  std::size_t widest = 0;
  for (const auto& line : area.text) widest = std::max(widest, line.size());
  const std::string indent(
      static_cast<std::size_t>(std::max(0, (cols - static_cast<int>(widest)) / 2)), ' ');
  // Heading, picture and legend together, centred in the rows above the status row.
  const int top = std::max(0, (rows - 1 - (body + 2)) / 2), left = (cols - ff.cols) / 2;
  out += syncbegin;
  Cellwriter cells(out);
  for (int row = 0; row < rows; ++row) {
    moveto(out, row);
    const int cy = row - top - 1;
    if (row == rows - 1) {
      textrow(cells, status, cols, false);
    } else if (row == top) {
      textrow(cells, area.heading, cols, true);
    } else if (cy == body) {
      textrow(cells, area.legend, cols, true);
    } else if (astext) {
      const bool line = cy >= 0 && cy < body;
      textrow(cells, line ? indent + area.text[static_cast<std::size_t>(cy)] : "", cols, false);
    } else {
      for (int col = 0; col < cols; ++col) {
        const int cx = col - left;
        if (cy >= 0 && cy < ff.rows && cx >= 0 && cx < ff.cols) {
          dotcell(cells, px, ff, cx, cy);
        } else {
          cells.cell(black, black);
        }
      }
    }
  }
  out += syncend;
  return out;
}

// --- a true-colour frame -----------------------------------------------------------------------

namespace {

Rgb rgbof(std::uint32_t c) {
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}

// sRGB codes to linear light and back, for the mean of a share.
const std::array<float, 256>& linear() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const double v = static_cast<double>(i) / 255;
      t[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

std::uint8_t srgb(double v) {
  v = std::clamp(v, 0.0, 1.0);
  v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(v * 255));
}

// The rectangle cut to the frame.
Focus insideof(const Rgbframe& frame, Focus f) {
  const int x1 = std::clamp(f.x + f.w, 0, frame.w), y1 = std::clamp(f.y + f.h, 0, frame.h);
  f.x = std::clamp(f.x, 0, frame.w);
  f.y = std::clamp(f.y, 0, frame.h);
  f.w = std::max(0, x1 - f.x);
  f.h = std::max(0, y1 - f.y);
  return f;
}

// The largest size with the proportions of w x h within room (w x h itself where it fits).
Fit within(int w, int h, Fit room) {
  if (w <= room.w && h <= room.h) return {w, h};
  Fit f = w * room.h >= h * room.w ? Fit{room.w, h * room.w / w} : Fit{w * room.h / h, room.h};
  if (f.w < 1 || f.h < 1) return {};
  return f;
}

}  // namespace

std::vector<Rgb> reducergb(const Rgbframe& frame, const Focus& focus, Fit fit) {
  const Focus area = insideof(frame, focus);
  std::vector<Rgb> out(static_cast<std::size_t>(fit.w) * fit.h);
  if (area.w < 1 || area.h < 1) return out;
  const auto& light = linear();
  for (int j = 0; j < fit.h; ++j) {
    const int y0 = area.y + j * area.h / fit.h,
              y1 = std::max(y0 + 1, area.y + (j + 1) * area.h / fit.h);
    for (int i = 0; i < fit.w; ++i) {
      const int x0 = area.x + i * area.w / fit.w,
                x1 = std::max(x0 + 1, area.x + (i + 1) * area.w / fit.w);
      double r = 0, g = 0, b = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const Rgb c = rgbof(frame.pixels[static_cast<std::size_t>(y) * frame.w + x]);
          r += light[c.r];
          g += light[c.g];
          b += light[c.b];
        }
      const double n = static_cast<double>(x1 - x0) * (y1 - y0);
      out[static_cast<std::size_t>(j) * fit.w + i] = {srgb(r / n), srgb(g / n), srgb(b / n)};
    }
  }
  return out;
}

std::string encodergb(const Rgbframe& frame, const Focus& focus, int cols, int rows,
                      const std::string& status) {
  if (cols < 1 || rows < 1 || frame.w < 1 || frame.h < 1) return {};
  const Focus area = insideof(frame, focus);
  const bool whole = cols >= frame.w && rows * 2 >= frame.h;
  if (whole || ((area.w < 1 || area.h < 1) && focus.text.empty())) {
    const Fit fit = within(frame.w, frame.h, {cols, rows * 2});
    const std::vector<Rgb> px = reducergb(frame, {0, 0, frame.w, frame.h, {}, {}}, fit);
    const auto colour = [&](int x, int y) { return px[static_cast<std::size_t>(y) * fit.w + x]; };
    return encodecells(colour, fit, cols, rows, status);
  }
  // The keys' text needs no pixels: it is laid out as for the palette screen.
  if (!focus.text.empty()) return encodefocus(nullptr, focus, cols, rows, status);
  std::string out;
  const Fit fit = within(area.w, area.h, {cols, std::max(0, rows - focustextrows) * 2});
  const std::vector<Rgb> px = reducergb(frame, area, fit);
  const int body = (fit.h + 1) / 2;
  const int top = std::max(0, (rows - 1 - (body + 2)) / 2), left = (cols - fit.w) / 2;
  out += syncbegin;
  Cellwriter cells(out);
  for (int row = 0; row < rows; ++row) {
    moveto(out, row);
    const int y = (row - top - 1) * 2;
    if (row == rows - 1) {
      textrow(cells, status, cols, false);
    } else if (row == top) {
      textrow(cells, area.heading, cols, true);
    } else if (row == top + 1 + body) {
      textrow(cells, area.legend, cols, true);
    } else {
      for (int col = 0; col < cols; ++col) {
        const int x = col - left;
        if (x < 0 || x >= fit.w || y < 0 || y >= fit.h) {
          cells.cell(black, black);
          continue;
        }
        const std::size_t at = static_cast<std::size_t>(y) * fit.w + x;
        cells.cell(px[at], y + 1 < fit.h ? px[at + fit.w] : black);
      }
    }
  }
  out += syncend;
  return out;
}

// --- the terminal ------------------------------------------------------------------------------

namespace {

// A lone Esc is told from the start of a sequence by the silence after it.
constexpr int escwaitms = 100;

constexpr char enteralt[] = "\033[?1049h\033[?25l";
// CAN first: it ends any escape sequence that a signal cut in the middle.
constexpr char leavealt[] = "\030\033[0m\033[?25h\033[?1049l";
constexpr char reenteralt[] = "\030\033[?1049h\033[?25l";
// At the start, after a run that could not put the terminal back: the normal screen and the
// cursor. Leaving the alternate screen also moves the cursor to where entering it saved it,
// which on a terminal that was not on the alternate screen is a stale place: the cursor is saved
// around it (DECSC, DECRC), so that it stays where it is.
constexpr char putright[] = "\0337\033[?1049l\0338\033[?25h";

// The signals the terminal follows without ending: a resize, a stop from outside, going on.
constexpr int ownsignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// What the signal handlers and exit() need to put the terminal back; only one terminal
// backend lives at a time.
struct Saved {
  termios modes{};
  termios raw{};
  volatile std::sig_atomic_t active = 0;
  volatile std::sig_atomic_t inalt = 0;
  int wake[2] = {-1, -1};  // SIGWINCH and SIGCONT write to wake[1]; the key wait polls wake[0]
  struct sigaction old[std::size(endsignals)] = {};
  struct sigaction ownold[std::size(ownsignals)] = {};
};
Saved saved;

void writeall(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the terminal is gone; nothing more can be shown
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// The terminal as the program found it: the normal screen, the cursor shown, its own modes.
// Safe in a signal handler: only write() and tcsetattr().
void giveback() {
  if (saved.inalt) writeall(leavealt, sizeof leavealt - 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.modes);
}

void restore() {
  if (!saved.active) return;
  saved.active = 0;
  giveback();
  saved.inalt = 0;
}

// Safe in a signal handler: only write(), tcsetattr(), sigaction() and raise(). The signal is
// raised again under the disposition the program had before the terminal was opened: the
// default ends the program as the signal would have (a crash still dumps its core), and a
// handler that was there first (a sanitizer's report) still runs.
extern "C" void onendsignal(int sig) {
  restore();
  for (std::size_t i = 0; i < std::size(endsignals); ++i)
    if (endsignals[i] == sig) sigaction(sig, &saved.old[i], nullptr);
  std::raise(sig);
}

// Wakes the key wait, which then draws the screen again. Safe in a signal handler.
void redraw() {
  const char b = 1;
  [[maybe_unused]] const ssize_t w = ::write(saved.wake[1], &b, 1);
}

extern "C" void onresize(int) {
  const int e = errno;
  redraw();
  errno = e;
}

void handle(int sig, void (*handler)(int), int flags, struct sigaction* old);

// Stopped from outside (Ctrl-Z is a key here, so by kill -TSTP): the shell gets its terminal
// back, and the program stops as the signal's default would. It goes on inside raise(), once
// SIGCONT has come (whose handler takes the terminal again), and waits for the next stop. The
// handler runs with SA_NODEFER, so that the signal raised again under its default arrives at
// once. Safe in a signal handler: only write(), tcsetattr(), sigaction() and raise().
extern "C" void onstop(int sig) {
  const int e = errno;
  if (saved.active) giveback();
  handle(sig, SIG_DFL, 0, nullptr);
  std::raise(sig);
  handle(sig, onstop, SA_RESTART | SA_NODEFER, nullptr);
  errno = e;
}

// Going on after a stop (ours, or a SIGSTOP that could not be caught): keys raw again, the
// alternate screen again where the program was in graphics mode, and the screen drawn anew, as
// the shell may have written over it.
extern "C" void oncontinue(int) {
  const int e = errno;
  if (saved.active) {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.raw);
    if (saved.inalt) writeall(reenteralt, sizeof reenteralt - 1);
    redraw();
  }
  errno = e;
}

extern "C" void onexit() {
  restore();
}

void handle(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, old);
}

// Keys byte by byte without echo. Ctrl-C still interrupts, as it breaks into a DOS program;
// Ctrl-Z and Ctrl-\ are keys, since a suspended program would leave the terminal raw.
termios rawmodes(termios t) {
  t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  t.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSUSP] = _POSIX_VDISABLE;
  t.c_cc[VQUIT] = _POSIX_VDISABLE;
  return t;
}

// A signal that the program inherited as ignored (SIGHUP under nohup, SIGTSTP from a shell
// without job control) ends or stops nothing and stays ignored.
void catchunlessignored(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  sigaction(sig, nullptr, old);
  if (!(old->sa_flags & SA_SIGINFO) && old->sa_handler == SIG_IGN) return;
  handle(sig, handler, flags, nullptr);
}

void catchend(int sig, struct sigaction* old) {
  // SA_NODEFER lets the signal raised again in the handler arrive at once.
  catchunlessignored(sig, onendsignal, SA_RESETHAND | SA_NODEFER, old);
}

class Terminal final : public Backend {
 public:
  Terminal() {
    writeall(putright, sizeof putright - 1);
    for (std::size_t i = 0; i < std::size(endsignals); ++i) catchend(endsignals[i], &saved.old[i]);
    handle(SIGWINCH, onresize, SA_RESTART, &saved.ownold[0]);
    catchunlessignored(SIGTSTP, onstop, SA_RESTART | SA_NODEFER, &saved.ownold[1]);
    handle(SIGCONT, oncontinue, SA_RESTART, &saved.ownold[2]);
    saved.raw = rawmodes(saved.modes);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved.raw);
  }

  ~Terminal() override {
    flush();
    restore();
    for (std::size_t i = 0; i < std::size(endsignals); ++i)
      sigaction(endsignals[i], &saved.old[i], nullptr);
    for (std::size_t i = 0; i < std::size(ownsignals); ++i)
      sigaction(ownsignals[i], &saved.ownold[i], nullptr);
    for (int& fd : saved.wake) {
      close(fd);
      fd = -1;
    }
  }

  int key() override {
    for (;;) {
      if (!codes_.empty()) {
        const int c = codes_.front();
        codes_.pop_front();
        return c;
      }
      if (eof_) return endofinput;
      if (mode_ == vgamode) draw();
      flush();
      wait();
    }
  }

  std::optional<std::string> line() override {
    Ttyecho echo(out_, column_);
    Lineedit edit(echo);
    for (;;) {
      const auto result = edit.feed(key());
      flush();
      if (result == Lineedit::Result::end) return std::nullopt;
      if (result == Lineedit::Result::done) return edit.text();
    }
  }

  // A control byte in a line (from a typed or found file name) would be a command to the
  // terminal: it is shown in caret notation instead, as ^[ for Esc.
  void text(std::string_view raw) override {
    std::string s;
    for (const char c : raw) {
      const auto u = static_cast<std::uint8_t>(c);
      if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7F) {
        s += '^';
        s += static_cast<char>(u ^ 0x40);
      } else {
        s += c;
      }
    }
    if (mode_ == vgamode) {
      message_ += s;
      return;
    }
    out_ += s;
    for (char c : s) advance(static_cast<std::uint8_t>(c));
  }

  void newline() override {
    if (mode_ == vgamode) {
      status_ = std::move(message_);
      message_.clear();
      forget();
      return;
    }
    out_ += '\n';
    column_ = 0;
    flush();
  }

  void focus(const Focus& f) override {
    focus_ = inside(f);
    rgbfocus_ = f;
    forget();
  }

  // Graphics mode is the alternate screen, cleared to black; text mode is the terminal's own
  // screen as the program left it, so that the prompts and the last line stay in its history.
  void modeset(std::uint8_t mode) override {
    mode_ = mode;
    status_.clear();
    message_.clear();
    forget();
    if (mode == vgamode && !saved.inalt) {
      out_ += enteralt;
      saved.inalt = 1;
    } else if (mode != vgamode && saved.inalt) {
      flush();
      out_ += leavealt + 1;  // no sequence of ours is cut here
      saved.inalt = 0;
    }
    if (mode == vgamode) out_ += "\033[48;2;0;0;0m\033[2J\033[0m";
    flush();
  }

 private:
  void advance(std::uint8_t c) {
    if (c == '\n' || c == '\r') {
      column_ = 0;
    } else if (c == '\t') {
      column_ += tabstop - column_ % tabstop;
    } else if ((c & 0xC0) != 0x80) {
      ++column_;
    }
  }

  // Whatever is on the alternate screen is to be drawn again.
  void forget() {
    shown_.clear();
    shownrgb_.clear();
  }

  // Display memory (or the true-colour frame shown instead) on the alternate screen, unless the
  // same frame is already shown at this size.
  void draw() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return;
    const int cols = ws.ws_col, rows = ws.ws_row;
    if (const Rgbframe* rgb = rgbframe()) {
      if (cols == cols_ && rows == rows_ && shownw_ == rgb->w && shownrgb_ == rgb->pixels) return;
      out_ += encodergb(*rgb, rgbfocus_, cols, rows, status_);
      shown_.clear();
      shownrgb_ = rgb->pixels;
      shownw_ = rgb->w;
      cols_ = cols;
      rows_ = rows;
      return;
    }
    shownrgb_.clear();
    const std::uint8_t* frame = vram();
    if (cols == cols_ && rows == rows_ && shown_.size() == framesize &&
        std::equal(shown_.begin(), shown_.end(), frame))
      return;
    const Fit fit = fitframe(cols, rows);
    if (focus_.w > 0 && fit.w < screenw) {
      out_ += encodefocus(frame, focus_, cols, rows, status_);
    } else {
      out_ += encodeframe(downsample(frame, fit), fit, cols, rows, status_);
    }
    shown_.assign(frame, frame + framesize);
    cols_ = cols;
    rows_ = rows;
  }

  // Blocks until a key's bytes, the end of input, a resize or the end of an Esc's pause.
  void wait() {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {saved.wake[0], POLLIN, 0}};
    const int n = poll(fds, 2, parser_.pending() ? escwaitms : -1);
    if (n < 0) return;  // a signal: the caller looks again
    if (n == 0) {
      parser_.flush(pending_);
      release();
      return;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (::read(saved.wake[0], drain, sizeof drain) > 0) {
      }
      forget();
    }
    if (fds[0].revents) readkeys();
  }

  void readkeys() {
    std::uint8_t bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {  // end of file, or the terminal hung up
      eof_ = true;
      parser_.flush(pending_);
    } else {
      for (ssize_t i = 0; i < n; ++i) parser_.feed(bytes[i], pending_);
    }
    release();
  }

  void release() {
    codes_.insert(codes_.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

  void flush() {
    writeall(out_.data(), out_.size());
    out_.clear();
  }

  Focus focus_;
  Keyparser parser_;
  std::vector<int> pending_;  // codes the parser has just given
  std::deque<int> codes_;     // codes not yet read by the program
  bool eof_ = false;
  std::uint8_t mode_ = textmode;
  std::string out_;                  // output not yet written
  int column_ = 0;                   // the cursor's column on the text screen
  std::string message_;              // console text written in graphics mode, up to its line end
  std::string status_;               // the last such line, shown on the bottom row
  std::vector<std::uint8_t> shown_;  // the frame on the alternate screen; empty: draw again
  std::vector<std::uint32_t> shownrgb_;  // or the true-colour frame there, shownw_ wide
  int shownw_ = 0;
  Focus rgbfocus_;  // the focus as told, in the true-colour frame's pixels
  int cols_ = 0, rows_ = 0;
};

}  // namespace

std::unique_ptr<Backend> terminalbackend(std::string& why) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    why = "standard input and output are not both a terminal";
    return nullptr;
  }
  if (saved.active) {
    why = "the terminal display is already open";
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &saved.modes) != 0 || pipe2(saved.wake, O_NONBLOCK | O_CLOEXEC)) {
    why = std::strerror(errno);
    return nullptr;
  }
  static const bool registered = std::atexit(onexit) == 0;
  (void)registered;
  saved.active = 1;
  saved.inalt = 0;
  return std::make_unique<Terminal>();
}

}  // namespace pc

// Turns a tmux pane captured with `capture-pane -p -e -N` into the picture its cells show, as a
// binary PPM. Cells with a default colour come out as rgb(1,2,3), which the VGA palette does not
// have, so that they never pass for the frame.
//   tcells COLS ROWS < capture > picture.ppm
//     COLS x 2*ROWS pixels: each cell is two pixels, one above the other, coloured by the
//     half-block character it holds and its 24-bit colours. Any other character than a blank or a
//     block is an error, named with its cell.
//   tcells braille|quadrants COLS ROWS BOX < capture > picture.ppm
//     each cell as its dots, 2 x 4 (braille) or 2 x 2 (quadrant blocks), lit dots in the cell's
//     foreground colour and the others in its background; a cell of text is all rgb(1,2,3). BOX
//     gets "X Y W H", the cells that hold the picture: those of braille or block characters, and
//     blanks on a background neither black nor unset.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r = 1, g = 2, b = 3;
};
const Rgb unset;

bool operator==(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The lit dots of a braille character (U+2800 + bits) or of a quadrant block (upper left 1, upper
// right 2, lower left 4, lower right 8), by its UTF-8 bytes; -1 when it is neither.
int braillebits(const std::string& g) {
  if (g.size() != 3 || std::uint8_t(g[0]) != 0xE2 || (std::uint8_t(g[1]) & 0xFC) != 0xA0) return -1;
  return (std::uint8_t(g[1]) & 3) << 6 | (std::uint8_t(g[2]) & 0x3F);
}

int quadrantbits(const std::string& g) {
  static const char* const blocks[16] = {" ",      "\u2598", "\u259D", "\u2580", "\u2596", "\u258C",
                                         "\u259E", "\u259B", "\u2597", "\u259A", "\u2590", "\u259C",
                                         "\u2584", "\u2599", "\u259F", "\u2588"};
  for (int b = 0; b < 16; ++b)
    if (g == blocks[b]) return b;
  return -1;
}

// Braille dots 1 to 8 by column and row of the cell.
const int braillebit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

std::vector<int> numbers(const std::string& p) {
  std::vector<int> n{0};
  for (char c : p) {
    if (c == ';' || c == ':') {
      n.push_back(0);
    } else if (c >= '0' && c <= '9') {
      n.back() = n.back() * 10 + (c - '0');
    }
  }
  return n;
}

void sgr(const std::string& p, Rgb& fg, Rgb& bg) {
  const std::vector<int> n = numbers(p);
  for (std::size_t k = 0; k < n.size(); ++k) {
    if (n[k] == 0) {
      fg = bg = unset;
    } else if (n[k] == 39) {
      fg = unset;
    } else if (n[k] == 49) {
      bg = unset;
    } else if ((n[k] == 38 || n[k] == 48) && k + 4 < n.size() && n[k + 1] == 2) {
      (n[k] == 38 ? fg : bg) = Rgb{n[k + 2], n[k + 3], n[k + 4]};
      k += 4;
    } else if ((n[k] == 38 || n[k] == 48) && k + 2 < n.size() && n[k + 1] == 5) {
      std::cerr << "tcells: a 256-colour SGR (" << p << "), not 24-bit colour\n";
      std::exit(1);
    }
  }
}

// The pane's cells: each one's character and colours.
struct Cell {
  std::string g = " ";
  Rgb fg, bg;
};

std::vector<Cell> cells(const std::string& s, int cols, int rows) {
  std::vector<Cell> out(std::size_t(cols) * rows);
  Rgb fg, bg;
  int x = 0, y = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\033') {
      const std::size_t end = s.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (s[end] == 'm') sgr(s.substr(i + 2, end - i - 2), fg, bg);
      i = end + 1;
      continue;
    }
    if (s[i] == '\n') {
      x = 0;
      ++y;
      ++i;
      continue;
    }
    std::string g(1, s[i]);
    if ((s[i] & 0xE0) == 0xE0) g = s.substr(i, 3);
    i += g.size();
    if (x < cols && y < rows) out[std::size_t(y) * cols + x] = {g, fg, bg};
    ++x;
  }
  return out;
}

void writeppm(const std::vector<Rgb>& px, int w, int h) {
  std::printf("P6\n%d %d\n255\n", w, h);
  for (const Rgb& p : px) {
    std::putchar(p.r);
    std::putchar(p.g);
    std::putchar(p.b);
  }
}

int halves(const std::vector<Cell>& grid, int cols, int rows) {
  std::vector<Rgb> px(std::size_t(cols) * rows * 2);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const Cell& c = grid[std::size_t(y) * cols + x];
      Rgb top, bottom;
      if (c.g == " ") {
        top = bottom = c.bg;
      } else if (c.g == "\u2580") {
        top = c.fg, bottom = c.bg;
      } else if (c.g == "\u2584") {
        top = c.bg, bottom = c.fg;
      } else if (c.g == "\u2588") {
        top = bottom = c.fg;
      } else {
        std::cerr << "tcells: \"" << c.g << "\" in column " << x << ", row " << y << "\n";
        return 1;
      }
      px[std::size_t(2 * y) * cols + x] = top;
      px[std::size_t(2 * y + 1) * cols + x] = bottom;
    }
  }
  writeppm(px, cols, rows * 2);
  return 0;
}

int dots(const std::vector<Cell>& grid, int cols, int rows, bool braille, const char* boxfile) {
  const int high = braille ? 4 : 2, w = cols * 2, h = rows * high;
  std::vector<Rgb> px(std::size_t(w) * h);
  int x0 = cols, y0 = rows, x1 = -1, y1 = -1;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      const Cell& c = grid[std::size_t(y) * cols + x];
      const int bits = braille ? braillebits(c.g) : quadrantbits(c.g);
      const bool blank = c.g == " ";
      if (bits < 0 && !blank) continue;  // text: left unset
      if ((bits >= 0 && !blank) || !(c.bg == unset || c.bg == Rgb{0, 0, 0})) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
      for (int dy = 0; dy < high; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int bit = braille ? braillebit[dy][dx] : 1 << (dy * 2 + dx);
          px[std::size_t(y * high + dy) * w + x * 2 + dx] = bits > 0 && (bits & bit) ? c.fg : c.bg;
        }
      }
    }
  }
  std::ofstream box(boxfile);
  if (x1 < 0) {
    box << "0 0 0 0\n";
  } else {
    box << x0 << ' ' << y0 << ' ' << x1 - x0 + 1 << ' ' << y1 - y0 + 1 << '\n';
  }
  writeppm(px, w, h);
  return box ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool dotted = mode == "braille" || mode == "quadrants";
  if (dotted ? argc != 5 : argc != 3) {
    std::cerr << "usage: tcells COLS ROWS < capture > picture.ppm\n"
                 "       tcells braille|quadrants COLS ROWS BOX < capture > picture.ppm\n";
    return 2;
  }
  const int cols = std::atoi(argv[dotted ? 2 : 1]), rows = std::atoi(argv[dotted ? 3 : 2]);
  const std::string s((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  const std::vector<Cell> grid = cells(s, cols, rows);
  if (dotted) return dots(grid, cols, rows, mode == "braille", argv[4]);
  return halves(grid, cols, rows);
}

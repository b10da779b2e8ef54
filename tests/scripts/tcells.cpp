// Turns a tmux pane captured with `capture-pane -p -e -N` into the picture its cells show, as a
// binary PPM of COLS x 2*ROWS pixels: each cell is two pixels, one above the other, coloured by
// the half-block character it holds and its 24-bit colours. Cells with a default colour come out
// as rgb(1,2,3), which the VGA palette does not have, so that they never pass for the frame.
//   tcells COLS ROWS < capture > picture.ppm
// Any other character than a blank or a block in the pane is an error, named with its cell.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
  int r = 1, g = 2, b = 3;
};
const Rgb unset;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tcells COLS ROWS < capture > picture.ppm\n";
    return 2;
  }
  const int cols = std::atoi(argv[1]), rows = std::atoi(argv[2]);
  const std::string s((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  std::vector<Rgb> px(std::size_t(cols) * rows * 2);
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
    if (x >= cols || y >= rows) continue;
    Rgb top, bottom;
    if (g == " ") {
      top = bottom = bg;
    } else if (g == "\u2580") {
      top = fg, bottom = bg;
    } else if (g == "\u2584") {
      top = bg, bottom = fg;
    } else if (g == "\u2588") {
      top = bottom = fg;
    } else {
      std::cerr << "tcells: \"" << g << "\" in column " << x << ", row " << y << "\n";
      return 1;
    }
    px[std::size_t(2 * y) * cols + x] = top;
    px[std::size_t(2 * y + 1) * cols + x] = bottom;
    ++x;
  }
  std::printf("P6\n%d %d\n255\n", cols, rows * 2);
  for (const Rgb& p : px) {
    std::putchar(p.r);
    std::putchar(p.g);
    std::putchar(p.b);
  }
  return 0;
}

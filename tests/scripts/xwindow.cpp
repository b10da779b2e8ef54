// Helper of window.sh, built by it:
//   xwindow text FONT SCALE COL ROW OUT.ppm [LINE...]
//     draws what the text screen should show: LINEs from the top in light grey on black, cells of
//     the 8 x 16 PSF1 font FONT, every pixel SCALE times, the cursor (scan lines 13 and 14) at
//     COL, ROW unless COL is -1. It reads the font itself rather than trusting the program's
//     reader.
//   xwindow close WINDOW
//     asks the window to close as a window manager's close button does (WM_DELETE_WINDOW).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fail(const std::string& why) {
  std::fprintf(stderr, "xwindow: %s\n", why.c_str());
  return 1;
}

int text(int argc, char** argv) {
  if (argc < 7) return fail("text FONT SCALE COL ROW OUT.ppm [LINE...]");
  gzFile f = gzopen(argv[2], "rb");
  if (!f) return fail(std::string("cannot open ") + argv[2]);
  std::vector<unsigned char> font(4 + 256 * 16);
  const int got = gzread(f, font.data(), static_cast<unsigned>(font.size()));
  gzclose(f);
  if (got != static_cast<int>(font.size()) || font[0] != 0x36 || font[1] != 0x04 || font[3] != 16)
    return fail(std::string(argv[2]) + " is not an 8 x 16 PSF1 font");
  const int scale = std::atoi(argv[3]), ccol = std::atoi(argv[4]), crow = std::atoi(argv[5]);
  const int w = 640 * scale, h = 400 * scale;
  std::vector<unsigned char> rgb(std::size_t(w) * h * 3, 0);
  for (int y = 0; y < 400; ++y) {
    const int row = y / 16, line = y % 16;
    const char* s = 7 + row < argc ? argv[7 + row] : "";
    for (int x = 0; x < 640; ++x) {
      const int col = x / 8;
      const unsigned char c = col < static_cast<int>(std::strlen(s)) ? s[col] : ' ';
      bool lit = font[4 + c * 16 + line] & (0x80 >> (x % 8));
      lit = lit || (col == ccol && row == crow && (line == 13 || line == 14));
      if (!lit) continue;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
          std::memset(&rgb[(std::size_t(y * scale + dy) * w + x * scale + dx) * 3], 0xAA, 3);
    }
  }
  std::FILE* out = std::fopen(argv[6], "wb");
  if (!out) return fail(std::string("cannot write ") + argv[6]);
  std::fprintf(out, "P6\n%d %d\n255\n", w, h);
  std::fwrite(rgb.data(), 1, rgb.size(), out);
  return std::fclose(out) == 0 ? 0 : fail(std::string("cannot write ") + argv[6]);
}

int close(const char* window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the display");
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::strtoul(window, nullptr, 0);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XCloseDisplay(d);
  return sent ? 0 : fail("cannot send the close request");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "text") == 0) return text(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "close") == 0) return close(argv[2]);
  return fail("usage: xwindow text FONT SCALE COL ROW OUT.ppm [LINE...] | xwindow close WINDOW");
}

// Which PC the program runs on, for the interactive program and the live preview alike.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pc.h"

namespace pc {
namespace {

bool hasdisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// Keys given on standard input, as a script gives them: a pipe or a file. A launcher's null device,
// or no standard input at all, gives none.
bool keysgiven() {
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode);
}

}  // namespace

// VEXORIN_DISPLAY=window|terminal|stream forces a backend. Otherwise scripts and pipes (standard
// input not a terminal) get the stream; a terminal user gets a window where there is a display,
// else the terminal itself. The live preview started from a desktop (a launcher, a file
// manager's "open with": no terminal, no keys piped in) opens its window there too.
std::unique_ptr<Backend> choose(bool preview) {
  const char* forced = std::getenv("VEXORIN_DISPLAY");
  const std::string want = forced ? forced : "";
  std::string why;
  if (want == "stream") return streambackend();
  if (want == "window" || want == "terminal") {
    auto b = want == "window" ? loadwindow(why) : terminalbackend(why);
    if (!b)
      std::fprintf(stderr, "vexorin: cannot open the %s display: %s\n", want.c_str(), why.c_str());
    return b;
  }
  if (!want.empty()) {
    std::fprintf(stderr,
                 "vexorin: VEXORIN_DISPLAY must be window, terminal or stream, not \"%s\"\n",
                 want.c_str());
    return nullptr;
  }
  if (!isatty(STDIN_FILENO)) {
    if (preview && !keysgiven() && hasdisplay()) {
      if (auto b = loadwindow(why)) return b;
    }
    return streambackend();
  }
  if (hasdisplay()) {
    if (auto b = loadwindow(why)) return b;
  }
  if (auto b = terminalbackend(why)) return b;
  return streambackend();
}

}  // namespace pc

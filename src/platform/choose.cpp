// Which PC the program runs on, for the interactive program and the live preview alike.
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

}  // namespace

// VEXORIN_DISPLAY=window|terminal|stream forces a backend. Otherwise scripts and pipes (standard
// input not a terminal) get the stream; a terminal user gets a window where there is a display,
// else the terminal itself.
std::unique_ptr<Backend> choose() {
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
  if (!isatty(STDIN_FILENO)) return streambackend();
  if (hasdisplay()) {
    if (auto b = loadwindow(why)) return b;
  }
  if (auto b = terminalbackend(why)) return b;
  return streambackend();
}

int onbackend(const std::function<int()>& body) {
  auto backend = choose();
  if (!backend) return 2;
  attach(std::move(backend));
  const int status = body();
  detach();
  return status;
}

}  // namespace pc

// Picks the PC the program runs on, then runs the program.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pc.h"
#include "vexorin.h"

namespace {

bool hasdisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// VEXORIN_DISPLAY=window|terminal|stream forces a backend. Otherwise scripts and pipes (standard
// input not a terminal) get the stream; a terminal user gets a window where there is a display,
// else the terminal itself.
std::unique_ptr<pc::Backend> choose() {
  const char* forced = std::getenv("VEXORIN_DISPLAY");
  const std::string want = forced ? forced : "";
  std::string why;
  if (want == "stream") return pc::streambackend();
  if (want == "window" || want == "terminal") {
    auto b = want == "window" ? pc::loadwindow(why) : pc::terminalbackend(why);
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
  if (!isatty(STDIN_FILENO)) return pc::streambackend();
  if (hasdisplay()) {
    if (auto b = pc::loadwindow(why)) return b;
  }
  if (auto b = pc::terminalbackend(why)) return b;
  return pc::streambackend();
}

}  // namespace

int main() {
  // Under a file size limit a write past it would kill the program midway through a save,
  // leaving the temporary file behind; ignored, the write fails and the save says so.
  std::signal(SIGXFSZ, SIG_IGN);
  auto backend = choose();
  if (!backend) return 2;
  pc::attach(std::move(backend));
  const int status = vexorin();
  pc::finish();
  pc::detach();
  // The last line is the program's answer: if it could not be written, the run did not succeed.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "vexorin: cannot write to standard output\n");
    return status == 0 ? 1 : status;
  }
  return status;
}

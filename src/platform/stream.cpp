// The stream backend: the PC without a screen. Keys and typed lines come from standard input,
// console lines go to standard output. Scripts, pipes and most tests use it.
//
// When VEXORIN_FRAMES names a folder (made if need be), every time the program waits for a key
// in graphics mode the frame in display memory (or the true-colour frame shown instead) is written
// there as the next PNG (0001.png, 0002.png, ...), so what a user would have seen can be checked
// afterwards.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/pc.h"
#include "platform/snapshot.h"

namespace pc {
namespace {

class Stream final : public Backend {
 public:
  Stream() {
    if (const char* dir = std::getenv("VEXORIN_FRAMES"); dir && *dir) {
      frames_ = dir;
      std::error_code ec;  // a folder that cannot be made shows as each frame's write error
      std::filesystem::create_directories(frames_, ec);
    }
  }

  int key() override {
    if (mode() == vgamode && !frames_.empty()) snapshot();
    const int c = std::getchar();
    return c == EOF ? endofinput : c;
  }

  std::optional<std::string> line() override {
    std::fflush(stdout);
    std::string s;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') s.push_back(static_cast<char>(c));
    if (c == EOF && s.empty()) return std::nullopt;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
  }

  void text(std::string_view s) override { std::fwrite(s.data(), 1, s.size(), stdout); }

  void newline() override {
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void modeset(std::uint8_t) override {}

  bool seen() const override { return false; }

 private:
  void snapshot() {
    char name[24];
    std::snprintf(name, sizeof name, "/%04d.png", ++count_);
    const Rgbframe* rgb = rgbframe();
    if (!(rgb ? writepng(frames_ + name, *rgb) : writepng(frames_ + name, vram())))
      std::fprintf(stderr, "vexorin: cannot write frame %s%s\n", frames_.c_str(), name);
  }

  std::string frames_;
  int count_ = 0;
};

}  // namespace

std::unique_ptr<Backend> streambackend() {
  return std::make_unique<Stream>();
}

}  // namespace pc

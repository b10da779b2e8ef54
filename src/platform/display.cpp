// Display memory, the video mode and the console's typed-ahead line: the parts of the PC that
// are the same whichever backend shows them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <string>

#include "platform/pc.h"

namespace pc {
namespace {

std::array<std::uint8_t, framesize> display{};
std::uint8_t current = textmode;
std::unique_ptr<Backend> active;
std::string typedahead;  // what followed the last word on its input line
Rgbframe truecolour;     // shown in graphics mode when not empty

Backend& backend() {
  if (!active) active = streambackend();
  return *active;
}

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Takes the first word off `typedahead`, or gives nullopt when it holds none.
std::optional<std::string> takeword() {
  auto first = std::find_if_not(typedahead.begin(), typedahead.end(), blank);
  auto last = std::find_if(first, typedahead.end(), blank);
  if (first == last) {
    typedahead.clear();
    return std::nullopt;
  }
  std::string word(first, last);
  typedahead.erase(typedahead.begin(), last);
  return word;
}

}  // namespace

std::uint8_t* vram() {
  return display.data();
}

std::uint8_t* segment(std::uint16_t seg) {
  return seg == 0xA000 ? display.data() : nullptr;
}

void setmode(std::uint8_t mode) {
  current = mode;
  display.fill(0);
  truecolour = {};
  backend().modeset(mode);
}

std::uint8_t mode() {
  return current;
}

void showrgb(Rgbframe frame) {
  const bool sized = frame.w > 0 && frame.h > 0 &&
                     frame.pixels.size() == static_cast<std::size_t>(frame.w) * frame.h;
  truecolour = sized ? std::move(frame) : Rgbframe{};
}

const Rgbframe* rgbframe() {
  return current == vgamode && !truecolour.pixels.empty() ? &truecolour : nullptr;
}

int getkey() {
  return backend().key();
}

void write(std::string_view text) {
  backend().text(text);
}

void endline() {
  backend().newline();
}

std::optional<std::string> getword() {
  for (;;) {
    if (auto word = takeword()) return word;
    auto line = backend().line();
    if (!line) return std::nullopt;
    typedahead = *line;
  }
}

void attach(std::unique_ptr<Backend> b) {
  active.reset();
  active = std::move(b);
}

void focus(const Focus& f) {
  backend().focus(f);
}

bool seen() {
  return backend().seen();
}

void finish() {
  if (active) active->finish();
}

void detach() {
  active.reset();
}

void reset() {
  typedahead.clear();
  display.fill(0);
  current = textmode;
  truecolour = {};
}

}  // namespace pc

namespace pc {
namespace {
std::optional<std::size_t> memorycap;
}

std::unique_ptr<std::uint8_t[]> allocate(std::size_t n) {
  if (memorycap && n > *memorycap) return nullptr;
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

void limitmemory(std::optional<std::size_t> bytes) {
  memorycap = bytes;
}

}  // namespace pc

// What the window benchmarks share: a window opened for the benchmark, and keys sent to it as
// SDL delivers them from the keyboard.
#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

#include "platform/pc.h"

namespace benchwindow {

// Attaches a window in graphics mode; false, with the benchmark skipped, where none opens.
inline bool open(benchmark::State& state) {
  std::string why;
  auto window = pc::windowbackend(why);
  if (!window) {
    state.SkipWithError(("no window: " + why).c_str());
    return false;
  }
  pc::attach(std::move(window));
  pc::setmode(pc::vgamode);
  return true;
}

inline void push(char key) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.text[0] = key;
  SDL_PushEvent(&e);
}

}  // namespace benchwindow

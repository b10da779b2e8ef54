// Loading the window backend's module: beside the program first (a build tree), then from the
// library folder of an installed program.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "platform/pc.h"

namespace pc {
namespace {
constexpr const char* modulename = "vexorin-window.so";
}
std::unique_ptr<Backend> loadwindow(std::string& why) {
  using Entry = Backend* (*)(std::string*);
  static Entry entry = nullptr;
  if (!entry) {
    void* module = nullptr;
    const auto here = programdir();
    for (const auto& dir : {here, here / "../lib/vexorin", std::filesystem::path(VEXORIN_LIBDIR)}) {
      if ((module = dlopen((dir / modulename).c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!module) {
      const char* err = dlerror();
      why = std::string("cannot load the window module: ") + (err ? err : modulename);
      return nullptr;
    }
    // The module stays loaded for the rest of the run: its backend's code lives there.
    entry = reinterpret_cast<Entry>(dlsym(module, "vexorin_windowbackend"));
    if (!entry) {
      why = "the window module has no backend in it";
      return nullptr;
    }
  }
  return std::unique_ptr<Backend>(entry(&why));
}

}  // namespace pc

// Loading the window backend's module: beside the program first (a build tree), then from the
// installed library folder. Both places are fixed; nothing from outside names the file.
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/pc.h"

namespace pc {
namespace {

constexpr const char* modulename = "vexorin-window.so";

std::string besideprogram() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : (self.parent_path() / modulename).string();
}

}  // namespace

std::unique_ptr<Backend> loadwindow(std::string& why) {
  using Entry = Backend* (*)(std::string*);
  static Entry entry = nullptr;
  if (!entry) {
    void* module = nullptr;
    for (const std::string& path :
         {besideprogram(), std::string(VEXORIN_LIBDIR) + "/" + modulename}) {
      if (!path.empty() && (module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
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

// Where the program's data files and its window module are found. Every place is fixed by the
// build or by where the program itself lies; nothing from outside names them.
#include <filesystem>
#include <string>

#include "platform/pc.h"

namespace pc {

namespace fs = std::filesystem;

fs::path programdir() {
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

std::string datafile(const char* name) {
  std::error_code ec;
  if (fs::is_regular_file(name, ec)) return name;
  const fs::path dirs[] = {programdir() / "../share/vexorin", VEXORIN_DATADIR, VEXORIN_BUILDDATA};
  for (const auto& dir : dirs) {
    if (fs::is_regular_file(dir / name, ec)) return (dir / name).lexically_normal().string();
  }
  return name;  // not found anywhere: opening it fails as the bare name would
}

}  // namespace pc

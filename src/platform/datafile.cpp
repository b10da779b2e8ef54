// Where the program's data files are found.
#include <filesystem>
#include <string>

#include "platform/pc.h"

namespace pc {

std::string datafile(const char* name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* dir : {".", VEXORIN_DATADIR, VEXORIN_BUILDDATA}) {
    fs::path candidate = fs::path(dir) / name;
    if (fs::is_regular_file(candidate, ec))
      return dir == std::string(".") ? name : candidate.string();
  }
  return name;  // not found anywhere: opening it fails as the bare name would
}

}  // namespace pc

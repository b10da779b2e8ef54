// Reading the PNG frames that the stream backend writes, with libpng on its own, so that a test
// sees them as any viewer would.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "testkit/testkit.h"

namespace testkit {

struct Png {
  Picture picture{0, 0};  // the colours shown, row 0 at the top
  bool indexed = false;   // stored with a palette rather than as plain colours
};
// nullopt, with the reason in `why`, when the file is not a PNG that can be read.
std::optional<Png> readpng(const fs::path& file, std::string& why);

}  // namespace testkit

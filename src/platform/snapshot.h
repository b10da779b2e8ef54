// PNG snapshots of display memory, for a display that nobody watches.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace pc {

// Writes a 320 x 200 frame of palette indices as an indexed PNG with the mode 13h palette.
// Returns false, having removed any partial file, when the file cannot be written.
bool writepng(const std::string& path, const std::uint8_t* frame);
// Writes a true-colour frame as an RGB PNG of its size, on the same terms.
bool writepng(const std::string& path, const Rgbframe& frame);

}  // namespace pc

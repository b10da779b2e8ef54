// The calculators a picture file can be made for: each one's file names, signature and screens.
#pragma once

#include <span>
#include <string_view>

namespace convert {

struct Model {
  std::string_view id;         // on the command line: "92", "92p", "v200", "89"
  std::string_view name;       // "TI-92"
  std::string_view extension;  // of a picture file: ".92i"
  std::string_view group;      // of a group file: ".92g"
  std::string_view signature;  // the file's first 8 bytes: "**TI92**"
  std::string_view head;       // the template file with the 64-byte head: "ti92.dat"
  int lcdwidth = 0;            // the whole screen
  int lcdheight = 0;
  int graphwidth = 0;  // the graph screen, the default box
  int graphheight = 0;
};

// Every model, the TI-92 first.
std::span<const Model> models();
// The model with this id (or another name for it, such as "89t" for the TI-89), or nullptr.
const Model* modelbyid(std::string_view id);

}  // namespace convert

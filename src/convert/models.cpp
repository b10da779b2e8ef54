// The 68k calculators that hold picture variables. The signatures, extensions and folder layout
// are what TI's link software writes and libtifiles reads and writes (its signature and file
// extension tables); the screen sizes are the calculators' own: the LCD as the link protocol's
// screen dump clips it, the graph screen as the manuals give its pixel coordinates.
#include "convert/models.h"

#include <array>
#include <utility>

namespace convert {

namespace {

// The TI-92 keeps the 238 × 102 box of the interactive program as its graph screen: the file it
// saves and the converter's default must agree. The Voyage 200 is a TI-92 Plus in a new case and
// its link software writes the TI-92 Plus signature into .v2i files.
constexpr std::array<Model, 4> table{{
    {"92", "TI-92", ".92i", ".92g", "**TI92**", "ti92.dat", 240, 128, 238, 102},
    {"92p", "TI-92 Plus", ".9xi", ".9xg", "**TI92P*", "ti92p.dat", 240, 128, 239, 103},
    {"v200", "Voyage 200", ".v2i", ".v2g", "**TI92P*", "v200.dat", 240, 128, 239, 103},
    {"89", "TI-89", ".89i", ".89g", "**TI89**", "ti89.dat", 160, 100, 159, 77},
}};

// Calculators that read and write another model's files under its name: the TI-89 Titanium
// takes the TI-89's .89i and .89g files as they are.
constexpr std::pair<std::string_view, std::string_view> aliases[] = {{"89t", "89"}};

}  // namespace

std::span<const Model> models() {
  return table;
}

const Model* modelbyid(std::string_view id) {
  for (const auto& [alias, model] : aliases)
    if (id == alias) id = model;
  for (const Model& m : table)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace convert

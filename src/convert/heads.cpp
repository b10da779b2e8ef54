// The heads of picture files come from the model's template, one of the program's data files,
// so that a user can change the folder or the comment every file carries. The caller finds and
// reads the template; its bytes are checked here.
#include <algorithm>
#include <string>

#include "convert/calcfile.h"
#include "convert/calcfile8x.h"

namespace convert {

bool loadhead(const Model& model, std::span<const std::uint8_t> bytes, Head& head,
              std::string& why) {
  if (model.family != Family::m68k) {
    head = z80::head(model);
    return true;
  }
  const std::string name(model.head);
  if (bytes.size() < head.size()) {
    why = name + " is missing or shorter than 64 bytes";
    return false;
  }
  std::copy_n(bytes.begin(), head.size(), head.begin());
  if (std::string_view(reinterpret_cast<const char*>(head.data()), 8) != model.signature) {
    why = name + " does not begin with the " + std::string(model.name) + " signature " +
          std::string(model.signature);
    return false;
  }
  return true;
}

}  // namespace convert

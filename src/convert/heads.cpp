// The heads of picture files come from the model's template among the program's data files, so
// that a user can change the folder or the comment every file carries.
#include <cstdio>
#include <string>

#include "convert/calcfile.h"
#include "platform/pc.h"
#include "program/fgeti.h"

namespace convert {

bool loadhead(const Model& model, Head& head, std::string& why) {
  const std::string name(model.head);
  File t(std::fopen(pc::datafile(name.c_str()).c_str(), "rb"));
  if (!t || std::fread(head.data(), 1, head.size(), t.get()) != head.size()) {
    why = name + " is missing or shorter than 64 bytes";
    return false;
  }
  if (std::string_view(reinterpret_cast<const char*>(head.data()), 8) != model.signature) {
    why = name + " does not begin with the " + std::string(model.name) + " signature " +
          std::string(model.signature);
    return false;
  }
  return true;
}

}  // namespace convert

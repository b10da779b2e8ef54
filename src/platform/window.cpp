// The window backend. Not built yet.
#include "platform/pc.h"

namespace pc {

std::unique_ptr<Backend> windowbackend(std::string& why) {
  why = "the window display is not available in this build";
  return nullptr;
}

}  // namespace pc

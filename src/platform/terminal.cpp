// The terminal backend. Not built yet.
#include "platform/pc.h"

namespace pc {

std::unique_ptr<Backend> terminalbackend(std::string& why) {
  why = "the terminal display is not available in this build";
  return nullptr;
}

}  // namespace pc

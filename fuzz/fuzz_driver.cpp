// The whole program over a random bitmap and a random script of keys and typed lines. The input
// is: two bytes giving the bitmap's length, the bitmap (saved as a.bmp, so a line "a" opens it),
// then the script.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "fuzzkit.h"
#include "platform/pc.h"
#include "vexorin.h"

namespace {

// Keys and lines from the script; the console output is thrown away.
class Script final : public pc::Backend {
 public:
  Script(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
  int key() override { return at_ < end_ ? *at_++ : pc::endofinput; }
  std::optional<std::string> line() override {
    if (at_ >= end_) return std::nullopt;
    std::string s;
    while (at_ < end_ && *at_ != '\n') s.push_back(static_cast<char>(*at_++));
    if (at_ < end_) ++at_;
    return s;
  }
  void text(std::string_view) override {}
  void newline() override {}
  void modeset(std::uint8_t) override {}

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// The head of a TI-92 single-variable file, as the program ships it.
std::string head() {
  std::string h = std::string("**TI92**\x01\x00main", 14) + std::string(4 + 40, '\0');
  return h + std::string("\x01\x00\x52\x00\x00\x00", 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t n = static_cast<std::size_t>(data[0] | data[1] << 8);
  data += 2;
  size -= 2;
  if (n > size) n = size;
  static const std::string h = head();
  static const bool ready =
      (fuzzkit::put("ti92.dat", reinterpret_cast<const std::uint8_t*>(h.data()), h.size()), true);
  (void)ready;
  fuzzkit::put("a.bmp", data, n);
  pc::reset();
  pc::attach(std::make_unique<Script>(data + n, size - n));
  (void)vexorin();
  pc::detach();
  return 0;
}

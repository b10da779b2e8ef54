// The keys a DOS program receives and DOS line input, shared by the terminal and the window.
#include "platform/keyboard.h"

#include <cstring>

#include "platform/pc.h"

namespace pc {
namespace {

// The scan codes of an extended key: plain, then with Shift, Ctrl and Alt; 0 where the BIOS
// gives the plain code.
struct Codes {
  std::uint8_t plain, shift, ctrl, alt;
};

// In the order of Key.
constexpr Codes codes[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 0, 119, 151},  {72, 0, 141, 152},  {73, 0, 132, 153},    {75, 0, 115, 155},
    {77, 0, 116, 157},  {79, 0, 117, 159},  {80, 0, 145, 160},    {81, 0, 118, 161},
    {82, 0, 146, 162},  {83, 0, 147, 163},
};
static_assert(std::size(codes) == std::size_t(Key::remove) + 1);

constexpr char altletters[] = "qwertyuiopasdfghjklzxcvbnm";
constexpr std::uint8_t altletterscan[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                                          33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
constexpr std::uint8_t altdigitscan = 120;  // Alt-1 .. Alt-9, then Alt-0 at 129
constexpr std::uint8_t altminus = 130, altequals = 131, altbackspace = 14;
constexpr std::uint8_t del = 0x7F;

// The bytes a UTF-8 character that starts with `lead` takes after it.
int following(std::uint8_t lead) {
  return lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
}

bool continuation(std::uint8_t c) {
  return (c & 0xC0) == 0x80;
}

}  // namespace

std::uint8_t scancode(Key key, Modifiers mods) {
  const Codes& k = codes[static_cast<std::size_t>(key)];
  const std::uint8_t code = mods.alt ? k.alt : mods.ctrl ? k.ctrl : mods.shift ? k.shift : 0;
  return code ? code : k.plain;
}

std::uint8_t altscan(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  if (const char* p = std::strchr(altletters, c); p && c) return altletterscan[p - altletters];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(altdigitscan + c - '1');
  if (c == '0') return altdigitscan + 9;
  if (c == '-') return altminus;
  if (c == '=') return altequals;
  if (c == del || c == keybackspace) return altbackspace;
  return 0;
}

Lineedit::Result Lineedit::feed(int code) {
  if (code == endofinput) return Result::end;
  if (extended_ || code == 0) {
    extended_ = !extended_;
    return Result::more;
  }
  if (code < 0 || code > 255) return Result::more;
  const auto c = static_cast<std::uint8_t>(code);
  if (!continuation(c)) flush();  // a character cut short stands as it came
  switch (c) {
    case keyenter:
      echo_.newline();
      return Result::done;
    case keybackspace:
      erase();
      return Result::more;
    case keyesc:
      abandon();
      return Result::more;
    case keyeot:
      return text_.empty() ? Result::end : Result::more;
    default:
      character(c);
      return Result::more;
  }
}

// Control codes are stored as typed and shown as DOS shows them, ^ and a letter; the bytes of a
// UTF-8 character are shown once it is whole.
void Lineedit::character(std::uint8_t c) {
  const char byte = static_cast<char>(c);
  if (continuation(c) && missing_ > 0) {
    partial_ += byte;
    if (--missing_ == 0) flush();
  } else if (following(c) > 0) {
    partial_ = byte;
    missing_ = following(c);
  } else if (c < 0x20 && c != keytab) {
    const char caret[] = {'^', static_cast<char>(c ^ 0x40)};
    store({&byte, 1}, {caret, 2});
  } else if (c == del) {
    store({&byte, 1}, "^?");
  } else {
    store({&byte, 1}, {&byte, 1});
  }
}

void Lineedit::store(std::string_view bytes, std::string_view shown) {
  if (text_.size() + bytes.size() > maxline) {
    echo_.show("\a");
    return;
  }
  text_ += bytes;
  chars_.emplace_back(static_cast<int>(bytes.size()), echo_.show(shown));
}

void Lineedit::flush() {
  if (partial_.empty()) return;
  const std::string whole = std::move(partial_);
  partial_.clear();
  missing_ = 0;
  store(whole, whole);
}

void Lineedit::erase() {
  if (chars_.empty()) return;
  const auto [bytes, cells] = chars_.back();
  chars_.pop_back();
  text_.resize(text_.size() - static_cast<std::size_t>(bytes));
  echo_.rubout(cells);
}

void Lineedit::abandon() {
  echo_.show("\\");
  echo_.newline();
  for (int i = 0; i < start_; ++i) echo_.show(" ");
  text_.clear();
  chars_.clear();
}

}  // namespace pc

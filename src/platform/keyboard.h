// The keyboard and line input as a DOS program receives them, the same whichever backend's keys
// they come from: the scan codes of the keys without a character, and DOS buffered line input
// with its echo. Each backend turns its own events into these and shows the echo its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

inline constexpr int keyeot = 4, keybackspace = 8, keytab = 9, keyenter = 13, keyesc = 27;

// --- scan codes --------------------------------------------------------------------------------

// The keys without a character, which reach the program as 0 and then their scan code.
enum class Key : std::uint8_t {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  pageup,
  left,
  right,
  end,
  down,
  pagedown,
  insert,
  remove,
};

struct Modifiers {
  bool shift = false, ctrl = false, alt = false;
};

// The scan code of `key` as the BIOS keyboard service for enhanced keyboards (INT 16h, AH = 10h)
// reports it, which is the service that gives F11 and F12 at all. Alt wins over Ctrl, Ctrl over
// Shift; Shift with an editing or cursor key is the plain key.
std::uint8_t scancode(Key key, Modifiers mods);

inline constexpr std::uint8_t shifttab = 15;

// Alt with a letter, a digit, '-', '=' or Backspace: its scan code, 0 for any other character.
std::uint8_t altscan(std::uint8_t c);

// --- line input --------------------------------------------------------------------------------

// DOS keeps at most 255 bytes of a line, the Enter included; further keys are refused.
inline constexpr std::size_t maxline = 254;

// The screen a line is echoed on.
class Echo {
 public:
  virtual ~Echo() = default;
  // Shows `text` at the cursor and gives the cells the cursor moved: one character (UTF-8), the
  // "^X" of a control code, a Tab (to the next stop of 8), or a bell ("\a", no cell).
  virtual int show(std::string_view text) = 0;
  // Moves back over the last `cells` cells, blanking them.
  virtual void rubout(int cells) = 0;
  // The cursor to the start of the next line.
  virtual void newline() = 0;
  virtual int column() const = 0;
};

// DOS buffered line input: key codes are stored and echoed until Enter; Backspace takes back the
// last character; Esc abandons the line with a backslash and starts afresh on the next line under
// where it began; keys without a character have no place in a line and are dropped. Bytes of 128
// and above are UTF-8, so that a name reaches the program as the host spells its files.
class Lineedit {
 public:
  enum class Result { more, done, end };
  explicit Lineedit(Echo& echo) : echo_(echo), start_(echo.column()) {}
  // Takes one key code or endofinput. done: Enter ended the line. end: the input ended, by ^D on
  // an empty line as a Unix terminal has it, or because no more keys come (a terminal hung up,
  // a window closed); a line without its Enter was never given, so it is dropped.
  Result feed(int code);
  const std::string& text() const { return text_; }

 private:
  void character(std::uint8_t c);
  void store(std::string_view bytes, std::string_view shown);
  void flush();
  void erase();
  void abandon();

  Echo& echo_;
  int start_;
  std::string text_;
  std::vector<std::pair<int, int>> chars_;  // each stored character's bytes and cells
  std::string partial_;                     // a UTF-8 character not yet whole
  int missing_ = 0;                         // the bytes it still needs
  bool extended_ = false;                   // the next code is the scan code of an extended key
};

}  // namespace pc

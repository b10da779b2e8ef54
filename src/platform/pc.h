// The PC the program runs on, as the program sees it: a keyboard read without echo, a text
// console that prints lines and reads words, the BIOS mode switch, and 64000 bytes of display
// memory at segment A000h shown through the default VGA palette.
//
// The program calls only the free functions below. They are served by one Backend at a time
// (stream, window or terminal), chosen by main() before the program starts. The program blocks
// only in getkey() and getword(); those are the moments at which a backend shows the display, so
// nothing the program composes needs a "present" call of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

inline constexpr int screenw = 320;
inline constexpr int screenh = 200;
inline constexpr int framesize = screenw * screenh;

// BIOS video modes the program uses.
inline constexpr std::uint8_t textmode = 0x03;  // 80 x 25 colour text
inline constexpr std::uint8_t vgamode = 0x13;   // 320 x 200, 256 colours

// getkey() and Backend::key() return this once the keyboard has nothing more to give (input
// closed, window closed with nothing else to do).
inline constexpr int endofinput = -1;

struct Rgb {
  std::uint8_t r, g, b;
};
// The 256 colours that the BIOS loads with mode 13h, scaled to 8 bits per channel.
extern const std::array<Rgb, 256> palette;

// --- display memory and video mode -------------------------------------------------------------

// The 64000 bytes of display memory; pixel (x, y) is byte y * 320 + x.
std::uint8_t* vram();
// Memory of a real-mode segment, from offset 0: A000h is display memory; any other segment is
// not ours to touch and gives null.
std::uint8_t* segment(std::uint16_t seg);
// INT 10h function 0: switch to `mode` (textmode or vgamode) and clear the display, also when the
// display is already in that mode.
void setmode(std::uint8_t mode);
std::uint8_t mode();

// --- a true-colour screen ----------------------------------------------------------------------

// A screen of any size in 24-bit colour, for pictures that the 256 colours cannot show (a colour
// calculator's screen): pixel (x, y) is pixels[y * w + x], as 0xRRGGBB.
struct Rgbframe {
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
};
// From the next wait for a key, graphics mode shows `frame` in place of display memory, and
// focus() rectangles are in its pixels. An empty frame (or one whose pixels do not match its
// size) goes back to display memory, as every mode switch does. The interactive program never
// shows one: its screens stay display memory through the palette.
void showrgb(Rgbframe frame);
// The true-colour frame graphics mode shows; null while it shows display memory.
const Rgbframe* rgbframe();

// --- console -----------------------------------------------------------------------------------

// One key without echo: 0..255; keys without a character come as 0 followed by their scan code.
int getkey();
// Text at the cursor; endline() ends the line and flushes.
void write(std::string_view text);
void endline();
// One blank-delimited word. Input is taken a line at a time, as DOS line input does: the rest of
// the line stays typed ahead and answers the next getword() without waiting. Blank lines are
// skipped. nullopt when input ends before a word.
std::optional<std::string> getword();

// --- memory ------------------------------------------------------------------------------------

// A block of `n` bytes for a frame, a raster or a picture; null when the memory is not there, as
// the DOS allocator answers. limitmemory() caps the bytes a single block may take (nullopt: no
// cap), so that tests can make allocations fail.
std::unique_ptr<std::uint8_t[]> allocate(std::size_t n);
void limitmemory(std::optional<std::size_t> bytes);

// --- backends ----------------------------------------------------------------------------------

// What matters most on the graphics screen, for a display too small to show all 320 x 200
// pixels as they are (a terminal of the usual sizes): the rectangle where the picture is judged,
// shown at full resolution where it fits, and the words drawn around it, which a reduced screen
// would blur, as text: `heading` above the rectangle, `legend` below. The front end that composes
// the screens knows where these are (display memory does not say) and tells the backend with
// focus(). An empty rectangle, as at the start: nothing stands out, and the whole screen is
// reduced.
struct Focus {
  int x = 0, y = 0, w = 0, h = 0;
  std::string heading;
  std::string legend;
  // When not empty, what the rectangle holds is these lines of text (a list of keys drawn in the
  // small font), shown as text in its place.
  std::vector<std::string> text = {};
};

class Backend {
 public:
  virtual ~Backend() = default;
  // The next key code (0..255, extended keys as 0 then the scan code) or endofinput. Display
  // memory holds what the user should see while waiting.
  virtual int key() = 0;
  // One line of typed input, without its line end; echoed and editable where the backend has a
  // screen. nullopt when input ends before anything was typed.
  virtual std::optional<std::string> line() = 0;
  // Console output at the cursor, and the end of a line (which flushes).
  virtual void text(std::string_view s) = 0;
  virtual void newline() = 0;
  // The display was switched to `mode` and cleared (display memory is already all zeros).
  virtual void modeset(std::uint8_t mode) = 0;
  // The program has ended, its last line printed. A backend whose screen would go with the
  // program keeps it in view until the user has seen it; the others have nothing to do.
  virtual void finish() {}
  // What matters most on the graphics screen from now on; a backend that shows the whole screen
  // as it is has no use for it.
  virtual void focus(const Focus&) {}
  // Whether someone sees the graphics screen as it is shown: not so for the stream, whose
  // frames go to files if anywhere, so that what a screen says only there is printed as well.
  virtual bool seen() const { return true; }
};

// Installs the backend that serves the free functions; the previous one is destroyed.
void attach(std::unique_ptr<Backend> backend);
// Tells the current backend what matters most on the graphics screen (Backend::focus); it
// shows from the next wait for a key.
void focus(const Focus& f);
// Whether the current backend's screen is seen (Backend::seen).
bool seen();
// The program has ended (Backend::finish); returns once the user has seen its last screen.
void finish();
// Destroys the current backend, restoring whatever it changed (terminal modes, windows).
void detach();
// Forgets what is typed ahead and resets display memory and mode (tests run the program many
// times in one process).
void reset();

// Backends. Each returns null with a one-line reason in `why` when it cannot start here.
std::unique_ptr<Backend> streambackend();
std::unique_ptr<Backend> windowbackend(std::string& why);
// The window backend as the program reaches it: from its module, loaded on first use.
std::unique_ptr<Backend> loadwindow(std::string& why);
std::unique_ptr<Backend> terminalbackend(std::string& why);
// The backend for this run: the one VEXORIN_DISPLAY names, else the stream for scripts and
// pipes, a window where there is a display, the terminal otherwise. With `preview` (vexorin
// --show), a display wins over the stream when standard input is not a terminal and brings no
// keys (a desktop launcher's null device). Null, with a line on standard error, when the one
// asked for cannot start.
std::unique_ptr<Backend> choose(bool preview = false);
// Runs `body` on the backend choose(preview) gives, attached for the run and detached after it;
// 2 when no backend can start.
int onbackend(const std::function<int()>& body, bool preview = false);

// The program's data files (ti92.dat, vexorin.tpk) by bare name: the current directory first,
// then share/vexorin beside the program's own folder, the installed data directory, and the
// data directory of the build.
std::string datafile(const char* name);
// The folder that holds the running program.
std::filesystem::path programdir();

}  // namespace pc

// The video mode, direct pixels in display memory, and the off-screen virtual screen on which
// every screen is composed before it is shown.
#pragma once

#include <cstdint>
#include <memory>

// The segment of display memory in mode 13h.
extern std::uint16_t vgaseg;

// Text mode 3.
void clrscr();
// Mode 13h for any nonzero `mode`, text mode 3 for 0. Either clears the display.
void set(std::int8_t mode);
// The byte of pixel (x, y) in a 320 x 200 frame: x + y * 320, formed with shifts and adds and
// wrapping at 16 bits, as a real-mode offset does.
inline std::uint16_t pxloffset(std::uint16_t x, std::uint16_t y) {
  return static_cast<std::uint16_t>(x + (y << 6) + (y << 8));
}

// Stores `col` at pixel (x, y) of display memory; the offset wraps at 16 bits and is not
// clipped. The result means nothing.
std::int16_t putpxl(std::uint16_t x, std::uint16_t y, std::uint8_t col);

// A 320 x 200 frame in the layout of display memory. Copies share the frame, so a Vscreen passed
// by value is drawn into as the screen it was copied from. A screen without a frame (its allocation
// failed, or it was killed) ignores every operation.
class Vscreen {
 public:
  Vscreen();
  // A screen over an existing segment's memory rather than a frame of its own: Vscreen(vgaseg)
  // draws straight onto the display. An unknown segment gives a screen without a frame.
  explicit Vscreen(std::uint16_t seg);

  std::uint16_t getvirt() const { return virt; }
  void cls(std::uint8_t col);
  void flip();
  void flip(Vscreen dest);
  // Defined here so that drawing, which stores every pixel through it, can inline it. Offsets
  // from 64000 to 65535 lie past the frame; those stores are dropped.
  void putpxl(std::uint16_t x, std::uint16_t y, std::uint8_t col) {
    const std::uint16_t at = pxloffset(x, y);
    if (vmem && at < 64000) vmem[at] = col;
  }
  // Lets go of this object's share of the frame; the frame is freed with its last user.
  void kill();

 protected:
  std::shared_ptr<std::uint8_t[]> vmem;  // the frame; null without one
  std::uint16_t virt = 0;                // its segment number; 0 without one
};

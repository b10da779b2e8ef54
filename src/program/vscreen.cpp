#include "program/vscreen.h"

#include <cstring>

#include "platform/pc.h"

std::uint16_t vgaseg = 0xA000;

void clrscr() {
  pc::setmode(pc::textmode);
}

void set(std::int8_t mode) {
  pc::setmode(mode != 0 ? pc::vgamode : pc::textmode);
}

namespace {

// Frames get segment numbers of their own so that getvirt() tells screens apart; they step by
// the 4000 paragraphs a frame spans and never take 0 or the display's segment.
std::uint16_t nextsegment() {
  static std::uint16_t next = 0x1000;
  do next = static_cast<std::uint16_t>(next + 4000);
  while (next == 0 || next == vgaseg);
  return next;
}

}  // namespace

std::int16_t putpxl(std::uint16_t x, std::uint16_t y, std::uint8_t col) {
  // Offsets from 64000 to 65535 lie past display memory on the host; those stores are dropped.
  const std::uint16_t at = pxloffset(x, y);
  if (at < pc::framesize) pc::segment(0xA000)[at] = col;
  return 0;
}

Vscreen::Vscreen() {
  auto block = pc::allocate(pc::framesize);
  if (!block) {
    pc::write("Not enough ram for Vscreen");
    pc::endline();
    return;
  }
  vmem = std::move(block);
  virt = nextsegment();
}

Vscreen::Vscreen(std::uint16_t seg) {
  if (std::uint8_t* mem = pc::segment(seg)) {
    vmem = std::shared_ptr<std::uint8_t[]>(mem, [](std::uint8_t*) {});  // not ours to free
    virt = seg;
  }
}

void Vscreen::cls(std::uint8_t col) {
  if (vmem) std::memset(vmem.get(), col, pc::framesize);
}

void Vscreen::flip() {
  std::uint8_t* display = pc::segment(vgaseg);
  if (vmem && display && display != vmem.get()) std::memcpy(display, vmem.get(), pc::framesize);
}

// The destination comes by value, as every screen does: the copy shares its frame.
void Vscreen::flip(Vscreen dest) {  // NOLINT(performance-unnecessary-value-param)
  if (vmem && dest.vmem && dest.vmem != vmem)
    std::memcpy(dest.vmem.get(), vmem.get(), pc::framesize);
}

void Vscreen::kill() {
  vmem.reset();
  virt = 0;
}

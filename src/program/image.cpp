// Pictures: the picture library reader and writer, drawing onto a virtual screen, and loading
// from 8-bit bitmaps.
#include "program/image.h"

#include <cstring>

#include "platform/pc.h"
#include "program/fgeti.h"

namespace {

constexpr std::int16_t libraryhead = 0x47;  // "G", the first byte of every picture library
constexpr int aboutstored = 42;             // bytes of `about` kept in a library record
constexpr int aboutkept = 43;               // longest text `about` holds with its zero
constexpr long maxpixels = 65535;           // a picture's buffer is counted in 16 bits

// Reads `n` bytes; those past the end of the file count as 255, as single-byte reads would.
void readbytes(std::FILE* f, std::uint8_t* to, std::size_t n) {
  const std::size_t got = std::fread(to, 1, n, f);
  std::memset(to + got, 0xFF, n - got);
}

std::uint8_t readbyte(std::FILE* f) {
  return static_cast<std::uint8_t>(std::fgetc(f));
}

// The 16-bit allocation of a picture buffer. The product wraps at 16 bits, so a width or height
// read as -1 from a short file gets a small block that no loop reaches past.
std::unique_ptr<std::uint8_t[]> allocpicture(std::int16_t xres, std::int16_t yres) {
  return pc::allocate(static_cast<std::uint16_t>(xres * yres));
}

bool toomany(std::int16_t xres, std::int16_t yres) {
  return long(xres) * long(yres) > maxpixels;
}

// The head of one library record as it is read.
struct Recordhead {
  char about[aboutstored];
  std::int16_t xres, yres;
  std::uint8_t trans;
};

Recordhead readhead(std::FILE* f) {
  Recordhead h;
  readbytes(f, reinterpret_cast<std::uint8_t*>(h.about), aboutstored);
  h.about[aboutstored - 1] = 0;
  h.xres = static_cast<std::int16_t>(fgeti(f));
  h.yres = static_cast<std::int16_t>(fgeti(f));
  h.trans = readbyte(f);
  return h;
}

// Passes over one record in one move: a 320 x 200 record is one move of 64000 bytes.
void skiprecord(std::FILE* f) {
  const Recordhead h = readhead(f);
  std::fseek(f, static_cast<long>(recordpixels(h.xres, h.yres)), SEEK_CUR);
}

}  // namespace

Image::Image(const char* libname, std::int16_t imagenum) {
  gen(libname, imagenum);
}

std::int16_t Image::gen(const char* libname, std::int16_t imagenum) {
  kill();
  File f(std::fopen(libname, "rb"));
  if (!f) return cannotopen;
  if (std::fgetc(f.get()) != libraryhead) return wrongkind;
  std::fgetc(f.get());  // the head's second byte is the writer's to choose
  for (std::int16_t i = 0; i < imagenum; ++i) skiprecord(f.get());
  const Recordhead h = readhead(f.get());
  // A record the 16-bit buffer cannot hold is not a picture of this library: read into a wrapped,
  // too small block it would overrun it.
  if (toomany(h.xres, h.yres)) return wrongkind;
  std::memcpy(about, h.about, aboutstored);
  xres = h.xres;
  yres = h.yres;
  trans = h.trans;
  pict = allocpicture(xres, yres);
  if (!pict) return nomemory;
  readbytes(f.get(), pict.get(), recordpixels(xres, yres));
  return loaded;
}

void Image::save(std::FILE* cur) const {
  // An empty picture has no pixels to give; it goes into the library as a 0 x 0 record, which
  // keeps the library readable and draws nothing, as the picture did.
  const std::int16_t w = pict ? xres : 0;
  const std::int16_t h = pict ? yres : 0;
  std::fwrite(about, 1, aboutstored, cur);
  fputi(w, cur);
  fputi(h, cur);
  std::fputc(trans, cur);
  if (pict) std::fwrite(pict.get(), 1, recordpixels(w, h), cur);
}

std::uint8_t Image::getpixel(std::int16_t x, std::int16_t y) const {
  const auto at = static_cast<std::uint16_t>(y * xres + x);
  // The caller keeps (x, y) inside the picture; anything else reads 0 rather than past the end.
  return pict && at < recordpixels(xres, yres) ? pict[at] : 0;
}

void Image::draw(Vscreen dest, std::int16_t xpos, std::int16_t ypos, std::int16_t orient) const {
  if (!pict) return;
  // The bounds are signed 16-bit numbers for every position the caller may give (it keeps the
  // sums within 16 bits); working them out in int keeps even a position past that range from
  // reaching outside the picture or the screen.
  const int xstart = xpos < 0 ? -xpos : 0;
  const int xend = xres + xpos > pc::screenw ? pc::screenw - xpos : xres;
  const int yend = ypos < 0 ? yres + ypos : yres;
  const int ystart = yres + ypos > pc::screenh ? yres + ypos - pc::screenh : 0;
  const int yoffset = yres - 1 + ypos;  // screen row of picture row 0, the bottom row
  for (int y = ystart; y < yend; ++y) {
    const std::uint8_t* row = pict.get() + y * xres;
    for (int x = xstart; x < xend; ++x) {
      const std::uint8_t c = orient == 0 ? row[x] : row[xres - 1 - x];
      if (c != trans)
        dest.putpxl(static_cast<std::uint16_t>(xpos + x), static_cast<std::uint16_t>(yoffset - y),
                    c);
    }
  }
}

std::int16_t Image::bmp(const char* filename) {
  kill();
  File f(std::fopen(filename, "rb"));
  if (!f) {
    xres = yres = 0;
    trans = 0;
    return cannotopen;
  }
  // The name becomes the text, blank-padded to 41 characters. A longer name is kept up to the
  // 43 characters that leave `about` room for its zero.
  const std::size_t n = strnlen(filename, aboutkept);
  std::memcpy(about, filename, n);
  about[n] = 0;
  for (int i = 0; i < 41; ++i) {
    if (about[i] == 0) {
      about[i] = ' ';
      about[i + 1] = 0;
    }
  }
  std::FILE* fp = f.get();
  // Where the pixel data begins, from the file header: colour tables are not always 256 entries
  // and information headers not always 40 bytes, so offset 1078 is not where every file has it.
  std::fseek(fp, 10, SEEK_SET);
  const std::uint16_t datalow = fgeti(fp);
  const long dataat = long(datalow) | long(fgeti(fp)) << 16;
  std::fseek(fp, 18, SEEK_SET);
  xres = static_cast<std::int16_t>(fgeti(fp));
  const std::uint16_t xhigh = fgeti(fp);
  yres = static_cast<std::int16_t>(fgeti(fp));
  const std::uint16_t yhigh = fgeti(fp);
  trans = 255;
  // A bitmap stored top row first (negative height), or wider, higher or larger than a 16-bit
  // pixel count allows, cannot become a picture.
  if (xhigh != 0 || yhigh != 0 || xres < 0 || yres < 0 || toomany(xres, yres)) return wrongkind;
  pict = allocpicture(xres, yres);
  if (!pict) return nomemory;
  std::fseek(fp, 2, SEEK_CUR);  // planes
  // The size and the name stay as read; the buffer, never filled, goes, so that a refused
  // bitmap leaves no picture to draw or save.
  if (readbyte(fp) != 8) {
    kill();
    return wrongkind;
  }
  std::fseek(fp, dataat, SEEK_SET);
  const int xtra = (4 - xres % 4) % 4;  // rows are padded to a multiple of 4 bytes
  for (std::int16_t y = 0; y < yres; ++y) {
    readbytes(fp, pict.get() + y * xres, std::size_t(xres));
    std::fseek(fp, xtra, SEEK_CUR);
  }
  return loaded;
}

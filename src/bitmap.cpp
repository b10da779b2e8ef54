#include "bitmap.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "raster.h"

namespace bitmap {
namespace {

constexpr std::uint32_t fileheader = 14;
constexpr std::uint32_t coreheader = 12;  // OS/2 1.x: 16-bit width and height, 3-byte colours
constexpr std::uint32_t infoheader = 40;
constexpr std::uint32_t largestheader = 124;  // the fifth Windows version
constexpr std::uint32_t maskbytes = 12;       // red, green and blue masks after a 40-byte header

// Windows headers come in five sizes. OS/2 2.x headers are 16 to 64 bytes long and may stop
// after any field; the fields they leave out count as 0.
enum class Kind { core, os2, windows, unknown };

Kind kindof(std::uint32_t size) {
  if (size == coreheader) return Kind::core;
  if (size == 40 || size == 52 || size == 56 || size == 108 || size == 124) return Kind::windows;
  if (size >= 16 && size <= 64) return Kind::os2;
  return Kind::unknown;
}

// The start of the file, with the masks that may follow a 40-byte header. A byte past the end
// of the file counts as 255.
struct Head {
  std::array<std::uint8_t, fileheader + largestheader> b;
  std::uint32_t u16(std::uint32_t at) const { return b[at] | b[at + 1] << 8; }
  std::uint32_t u32(std::uint32_t at) const { return u16(at) | u16(at + 2) << 16; }
  std::int16_t i16(std::uint32_t at) const { return static_cast<std::int16_t>(u16(at)); }
};

// Asked of the file system rather than by seeking to the end, which would cost the stream its
// buffer.
long length(std::FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// What a file without the "BM" signature holds, when it is a picture people often rename.
std::string unsigned_kind(const Head& h) {
  if (h.b[0] == 0x89 && h.b[1] == 'P' && h.b[2] == 'N' && h.b[3] == 'G') return "PNG data";
  if (h.b[0] == 0xFF && h.b[1] == 0xD8 && h.b[2] == 0xFF) return "JPEG data";
  return "no BM signature";
}

std::string number(const char* before, std::uint32_t n, const char* after) {
  return before + std::to_string(n) + after;
}

// A JPEG or PNG picture carried inside a Windows bitmap, whose depth field then means nothing.
std::string embedded(std::uint32_t compression, Kind kind) {
  if (kind == Kind::os2) return {};
  if (compression == 4) return "JPEG data";
  if (compression == 5) return "PNG data";
  return {};
}

// The compression field, JPEG and PNG aside. OS/2 gives 3 and 4 other meanings than Windows.
std::string coding(std::uint32_t c, Kind kind, std::uint16_t bits, Coding& out) {
  const std::string at = number(" at ", bits, " bits per pixel");
  switch (c) {
    case 0:
      out = Coding::rgb;
      return {};
    case 1:
      out = Coding::rle8;
      return bits == 8 ? std::string() : "RLE8 data" + at;
    case 2:
      out = Coding::rle4;
      return bits == 4 ? std::string() : "RLE4 data" + at;
    case 3:
      out = Coding::bitfields;
      if (kind == Kind::os2) return "Huffman-coded data";
      return bits == 16 || bits == 32 ? std::string() : "bit fields" + at;
    case 4:
      return "RLE24 data";
    default:
      return number("compression ", c, "");
  }
}

// Each mask a single run of bits inside the pixel, and no two sharing a bit.
bool goodmasks(const std::array<std::uint32_t, 3>& m, std::uint16_t bits) {
  const std::uint64_t room = (std::uint64_t{1} << bits) - 1;
  for (const std::uint32_t mask : m) {
    if (mask > room) return false;
    if (mask != 0 && !std::has_single_bit((mask >> std::countr_zero(mask)) + std::uint64_t{1}))
      return false;
  }
  return (m[0] & m[1]) == 0 && (m[0] & m[2]) == 0 && (m[1] & m[2]) == 0;
}

std::array<std::uint32_t, 3> defaultmasks(std::uint16_t bits) {
  if (bits == 16) return {0x7C00, 0x03E0, 0x001F};
  return {0xFF0000, 0x00FF00, 0x0000FF};
}

int stride(const Header& h) {
  return (h.xres * h.bits + 31) / 32 * 4;
}

// The colour table lies between the header (and its masks) and the pixel data. A table that
// says it is longer than the room it has is cut to that room, as OS/2 files with short tables
// need.
std::string readtable(std::FILE* f, const Head& b, Kind kind, std::uint32_t start, Header& h) {
  const std::uint32_t size = kind == Kind::core ? 3 : 4;
  const std::uint32_t most = 1u << h.bits;
  const std::uint32_t used = kind == Kind::core || b.u32(14) < 36 ? 0 : b.u32(46);
  if (used > most) return number("a colour table of ", used, " entries");
  const std::uint32_t count = std::min(used == 0 ? most : used, (h.offset - start) / size);
  if (count == 0) return "no colour table";
  std::array<std::uint8_t, 256 * 4> raw;
  raw.fill(0xFF);
  std::fseek(f, start, SEEK_SET);
  if (std::fread(raw.data(), size, count, f) != count) return "shorter than its header says";
  for (std::uint32_t i = 0; i < count; ++i)
    h.table[i] = {raw[i * size + 2], raw[i * size + 1], raw[i * size]};
  h.colours = static_cast<int>(count);
  return {};
}

// Everything after the size check: the kind of header, depth, compression, masks, the place of
// the pixel data and the colour table.
std::string layout(std::FILE* f, const Head& b, long filesize, Header& h) {
  const std::uint32_t size = b.u32(14);
  const Kind kind = kindof(size);
  if (kind == Kind::unknown) return number("a header of ", size, " bytes");
  if (fileheader + size > static_cast<std::uint64_t>(filesize))
    return "shorter than its header says";
  const bool core = kind == Kind::core;
  const std::uint32_t compression = core || size < 20 ? 0 : b.u32(30);
  if (auto why = embedded(compression, kind); !why.empty()) return why;
  const std::uint32_t planes = b.u16(core ? 22 : 26);
  h.bits = static_cast<std::uint16_t>(b.u16(core ? 24 : 28));
  if (planes != 1) return number("", planes, " colour planes");
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
    return number("", h.bits, " bits per pixel");
  if (auto why = coding(compression, kind, h.bits, h.coding); !why.empty()) return why;
  const bool rle = h.coding == Coding::rle8 || h.coding == Coding::rle4;
  if (rle && h.topdown()) return "RLE data stored top row first";
  const bool fields = h.coding == Coding::bitfields;
  h.masks = fields ? std::array{b.u32(54), b.u32(58), b.u32(62)} : defaultmasks(h.bits);
  if (h.bits >= 16 && !goodmasks(h.masks, h.bits)) return "bad colour masks";
  h.offset = b.u32(10);
  const std::uint32_t start = fileheader + size + (fields && size == infoheader ? maskbytes : 0);
  if (h.offset < start) return "pixel data inside its header";
  h.whole = !(h.bits == 24 && h.coding == Coding::rgb);
  if (h.whole) {
    const std::uint64_t need = rle ? 0 : h.offset + std::uint64_t{1} * stride(h) * h.rows();
    if (b.u32(2) > filesize || need > static_cast<std::uint64_t>(filesize))
      return "shorter than its header says";
  }
  return h.bits <= 8 ? readtable(f, b, kind, start, h) : std::string();
}

// One channel of a 16- or 32-bit pixel as an 8-bit level, read as ImageMagick reads it (the
// tool these pictures are checked with). The channel's top 16 bits are aligned to the top of a
// 16-bit level, which is then scaled down to 8 bits. In a 16-bit pixel, 5- and 6-bit channels
// first repeat their top bits in the gap below them and channels of 8 bits or fewer copy the
// high byte into the low one; in a 32-bit pixel only 8-bit channels copy their byte. So the
// usual channels (5-5-5, 5-6-5, 8-8-8) spread evenly over 0 to 255, full intensity being 255,
// and other widths come out a little darker at the top.
class Channel {
 public:
  Channel(std::uint32_t m, int pixelbits)
      : mask(m),
        shift(m == 0 ? 0 : std::countl_zero(m)),
        width(std::popcount(m)),
        small(pixelbits == 16) {}
  std::uint8_t level(std::uint32_t pixel) const {
    std::uint32_t v = ((pixel & mask) << shift) >> 16;
    if (small && width == 5) v |= (v & 0xE000) >> 5;
    if (small && width == 6) v |= (v & 0xC000) >> 6;
    if (small ? width <= 8 : width == 8) v |= (v & 0xFF00) >> 8;
    return static_cast<std::uint8_t>(v / 257);
  }

 private:
  std::uint32_t mask;
  int shift;
  int width;
  bool small;
};

// The cell of every colour-table entry; 2 marks an index past the end of the table.
constexpr std::uint8_t beyond = 2;
std::array<std::uint8_t, 256> tablecells(const Header& h, const Vote& vote) {
  std::array<std::uint8_t, 256> cells;
  cells.fill(beyond);
  for (int i = 0; i < h.colours; ++i)
    cells[i] = vote.cell(h.table[i].r, h.table[i].g, h.table[i].b);
  return cells;
}

const char* const pastable = "a colour index past its colour table";

// One stored row of 1, 4 or 8-bit indices, the leftmost pixel in the high bits of a byte.
std::uint8_t indexedrow(const std::uint8_t* line, int width, int bits,
                        const std::array<std::uint8_t, 256>& cells, std::uint8_t* out) {
  const int keep = (1 << bits) - 1;
  std::uint8_t seen = 0;
  for (int x = 0; x < width; ++x) {
    const int at = x * bits;
    const std::uint8_t c = cells[line[at >> 3] >> (8 - bits - (at & 7)) & keep];
    seen |= c;
    out[x] = c & 1;
  }
  return seen;
}

void directrow(const std::uint8_t* line, const Header& h, const Vote& vote, std::uint8_t* out) {
  const Channel red(h.masks[0], h.bits), green(h.masks[1], h.bits), blue(h.masks[2], h.bits);
  const int width = h.xres;
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* p = line + x * (h.bits / 8);
    const std::uint32_t pixel =
        h.bits == 16 ? p[0] | p[1] << 8 : p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
    out[x] = vote.cell(red.level(pixel), green.level(pixel), blue.level(pixel));
  }
}

}  // namespace

// The vote of a whole row in passes without branches or strides, which the compiler turns into
// vector code: every channel's vote first, then the majority of each three neighbouring votes as
// bit operations; every third of those is a pixel's. It comes before its first use, as a function
// with clones for several processors must.
#if defined(__x86_64__)
// Processors with AVX2 gather the pixels' cells with byte shuffles; others take the plain code.
__attribute__((target_clones("avx2", "default")))
#endif
void Vote::row24(const std::uint8_t* line, int width, std::uint8_t* out) const {
  constexpr int widest = 256;
  if (width > widest || sense > 255) {
    for (int x = 0; x < width; ++x, line += 3) out[x] = cell(line[2], line[1], line[0]);
    return;
  }
  const auto s = static_cast<std::uint8_t>(sense < 0 ? 0 : sense);  // at 0 every channel is light
  const auto f = static_cast<std::uint8_t>(flip);
  const int n = 3 * width;
  std::uint8_t votes[3 * widest + 2];
  std::uint8_t cells[3 * widest];
  for (int i = 0; i < n; ++i) votes[i] = line[i] >= s;
  votes[n] = votes[n + 1] = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t a = votes[i], b = votes[i + 1], c = votes[i + 2];
    cells[i] = static_cast<std::uint8_t>(((a & b) | (c & (a | b))) ^ f);
  }
  for (int x = 0; x < width; ++x) out[x] = cells[3 * x];
}

namespace {

// Uncompressed rows, read a block of whole rows at a time: one read of the file for many rows,
// and never more than 16 KB of colour data in memory.
constexpr std::size_t blocksize = 16384;

std::string plain(std::FILE* f, const Header& h, const Vote& shared, std::uint8_t* dan,
                  int rowcells) {
  const Vote vote = shared;  // a copy of our own, which the stores into `dan` cannot touch
  const auto cells = tablecells(h, vote);
  const int n = stride(h);
  const int rows = h.rows();
  const int perblock = n == 0 ? rows : static_cast<int>(blocksize) / n;
  std::array<std::uint8_t, blocksize> block;
  std::uint8_t seen = 0;
  std::fseek(f, h.offset, SEEK_SET);
  for (int first = 0; first < rows; first += perblock) {
    const int count = std::min(perblock, rows - first);
    const std::size_t want = static_cast<std::size_t>(count) * n;
    const std::size_t got = std::fread(block.data(), 1, want, f);
    std::fill(block.begin() + got, block.begin() + want, 0xFF);
    for (int i = first; i < first + count; ++i) {
      const std::uint8_t* line = block.data() + static_cast<std::size_t>(i - first) * n;
      std::uint8_t* out = dan + rowcells * (h.topdown() ? rows - 1 - i : i);
      if (h.bits <= 8) {
        seen |= indexedrow(line, h.xres, h.bits, cells, out);
      } else if (h.bits == 24) {
        vote.row24(line, h.xres, out);
      } else {
        directrow(line, h, vote, out);
      }
    }
  }
  return seen & beyond ? pastable : "";
}

// Run-length coded rows (RLE8, RLE4): runs, absolute stretches, deltas, end of line and end of
// bitmap, each escape a 0 byte followed by its code.
class Rle {
 public:
  Rle(std::FILE* f, const Header& h, const Vote& vote, std::uint8_t* dan, int rowcells)
      : f(f), h(h), cells(tablecells(h, vote)), dan(dan), rowcells(rowcells) {}
  std::string run();

 private:
  bool put(int index);
  bool stretch(int count, int value);
  bool absolute(int count);

  std::FILE* f;
  const Header& h;
  std::array<std::uint8_t, 256> cells;
  std::uint8_t* dan;
  int rowcells;
  int x = 0, y = 0;
  std::uint8_t seen = 0;
  bool edge = false;  // a pixel fell outside the picture
};

bool Rle::put(int index) {
  if (x >= h.xres || y >= h.rows()) {
    edge = true;
    return false;
  }
  const std::uint8_t c = cells[index];
  seen |= c;
  dan[rowcells * y + x++] = c & 1;
  return true;
}

// `count` pixels from one byte: the byte itself in RLE8, its two halves by turns in RLE4.
bool Rle::stretch(int count, int value) {
  for (int i = 0; i < count; ++i) {
    const int index = h.coding == Coding::rle8 ? value : (i & 1 ? value & 15 : value >> 4);
    if (!put(index)) return false;
  }
  return true;
}

// `count` pixels given one by one, padded to an even number of bytes.
bool Rle::absolute(int count) {
  const int bytes = h.coding == Coding::rle8 ? count : (count + 1) / 2;
  for (int i = 0; i < bytes; ++i) {
    const int value = std::getc(f);
    if (value == EOF) return false;
    if (!stretch(h.coding == Coding::rle8 ? 1 : std::min(2, count - 2 * i), value)) return false;
  }
  return bytes % 2 == 0 || std::getc(f) != EOF;
}

std::string Rle::run() {
  // Pixels the data never sets (passed over by a delta, or left by an early end of line or of
  // the bitmap) show colour-table entry 0, as the common readers show them.
  for (int row = 0; row < h.rows(); ++row) std::fill_n(dan + rowcells * row, h.xres, cells[0] & 1);
  std::fseek(f, h.offset, SEEK_SET);
  for (;;) {
    const int count = std::getc(f);
    const int code = std::getc(f);
    if (code == EOF) return y >= h.rows() ? "" : "pixel data cut short";
    bool ok = true;
    if (count > 0) {
      ok = stretch(count, code);
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      const int dx = std::getc(f);
      const int dy = std::getc(f);
      if (dy == EOF) return "pixel data cut short";
      x += dx;
      y += dy;
    } else {
      ok = absolute(code);
    }
    if (!ok) return edge ? "RLE data past the picture's edge" : "pixel data cut short";
  }
  return seen & beyond ? pastable : "";
}

}  // namespace

Verdict readheader(std::FILE* f, Header& h, std::string& why) {
  const long filesize = length(f);
  Head b;
  b.b.fill(0xFF);
  std::fread(b.b.data(), 1, b.b.size(), f);
  if (b.b[0] != 'B' || b.b[1] != 'M') {
    why = unsigned_kind(b);
    return Verdict::unreadable;
  }
  // The OS/2 1.x header holds width and height in 16 bits, unsigned, so it has no top-down
  // form; the others hold 32 bits of which the low halves count, as they always did.
  const bool core = b.u32(14) == coreheader;
  h.xres = b.i16(18);
  h.yres = b.i16(core ? 20 : 22);
  if (h.xres > maxwidth || h.yres > maxheight || h.xres < 0 || h.yres < -maxheight ||
      (core && h.yres < 0))
    return Verdict::badsize;
  why = layout(f, b, filesize, h);
  return why.empty() ? Verdict::ok : Verdict::unreadable;
}

std::string decode(std::FILE* f, const Header& h, const Vote& vote, std::uint8_t* dan,
                   int rowcells) {
  if (h.coding == Coding::rle8 || h.coding == Coding::rle4)
    return Rle(f, h, vote, dan, rowcells).run();
  return plain(f, h, vote, dan, rowcells);
}

}  // namespace bitmap

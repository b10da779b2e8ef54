// The TI-92 picture file: the 64-byte head of ti92.dat, the variable's name and type, the file
// size, the picture's data (length, height, width, packed rows, type tag) and its checksum.
//
// A save that fails (no template, a full disk, a folder in the way) leaves any earlier .92i as
// it was and no partial file behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "atomicwrite.h"
#include "fgeti.h"
#include "platform/pc.h"
#include "save92i.h"

namespace {

constexpr int headsize = 64;
constexpr int namesize = 8;

// The last component of a path: extensions and the variable's name are taken from it alone.
char* basepart(char* path) {
  char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

bool readhead(unsigned char (&head)[headsize]) {
  File t(std::fopen(pc::datafile("ti92.dat").c_str(), "rb"));
  return t && std::fread(head, 1, headsize, t.get()) == headsize;
}

// Everything after the head, one byte at a time, summing the checksum as the bytes go out.
void body(std::FILE* out, const char* name, const Raster& r, std::uint16_t& checksum) {
  const std::int16_t width = static_cast<std::int16_t>(r.xres + r.xtrabits);
  const std::int16_t b = static_cast<std::int16_t>(width * r.yres / 8);  // packed bytes
  int n = 0;
  for (; name[n] && n < namesize; ++n) std::fputc(static_cast<unsigned char>(name[n]), out);
  for (; n < namesize; ++n) std::fputc(0, out);
  for (int c : {0x10, 0x00, 0x00, 0x00}) std::fputc(c, out);  // type picture, attribute, reserved
  fputi(static_cast<std::int16_t>(b + 95), out);              // file size, low 16 bits
  for (int c : {0x00, 0x00, 0xA5, 0x5A, 0x00, 0x00, 0x00, 0x00}) std::fputc(c, out);
  fputi2(static_cast<std::int16_t>(b + 5), out);  // data length, big-endian
  for (int c : {0x00, r.yres & 0xFF, 0x00, r.xres & 0xFF}) std::fputc(c, out);
  // Rows from the top of the picture down; the leftmost pixel in the most significant bit.
  for (int y = r.yres - 1; y >= 0; --y) {
    for (int x = 0; x < width; x += 8) {
      unsigned byte = 0;
      for (int i = 0; i < 8; ++i)
        if (r.cell(x + i, y) != 0) byte |= 0x80u >> i;
      checksum = static_cast<std::uint16_t>(checksum + byte);
      std::fputc(static_cast<int>(byte), out);
    }
  }
  checksum = static_cast<std::uint16_t>(checksum + 0xDF);
  std::fputc(0xDF, out);
  fputi(static_cast<std::int16_t>(checksum), out);
}

std::string failure(const char* target, const char* reason) {
  return std::string(target) + " was not saved: " + reason;
}

// The whole file is built in memory and handed to atomicwrite, which replaces an earlier file
// only once every byte is on the disk.
std::string writefile(const char* target, const unsigned char (&head)[headsize], const char* name,
                      const Raster& r, std::uint16_t& checksum) {
  Memstream out;
  if (!out.get()) return failure(target, std::strerror(ENOMEM));
  std::fwrite(head, 1, headsize, out.get());
  body(out.get(), name, r, checksum);
  const std::string why = out.save(target);
  return why.empty() ? why : failure(target, why.c_str());
}

}  // namespace

std::string save92i(char* filename, const Raster& r, std::uint16_t& checksum) {
  char* base = basepart(filename);
  addext(base, ".92i");
  const std::string target = filename;
  std::string result;
  unsigned char head[headsize];
  if (!readhead(head)) {
    result = failure(target.c_str(), "ti92.dat is missing or shorter than 64 bytes");
  } else {
    addext(base, "");  // the name without its extension is the variable's name
    result = writefile(target.c_str(), head, base, r, checksum);
  }
  addext(base, ".bmp");
  return result;
}

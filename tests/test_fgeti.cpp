// The byte-order helpers and the extension helper.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fgeti.h"

namespace {

// A stream positioned at the start of `bytes`.
std::FILE* over(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

TEST(Fgeti, ReadsLowByteFirstAndCountsMissingBytesAs255) {
  struct Case {
    std::string bytes;
    std::uint16_t want;
  } cases[] = {
      {"\x34\x12", 0x1234}, {"\xFF\x7F", 0x7FFF}, {std::string("\x00\x80", 2), 0x8000},
      {"", 0xFFFF},      // nothing left
      {"\x7F", 0xFF7F},  // one byte left
  };
  for (const auto& c : cases) {
    std::FILE* f = over(c.bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgeti(f), c.want) << "over " << c.bytes.size() << " bytes";
    std::fclose(f);
  }
}

std::string written(void (*put)(std::int16_t, std::FILE*), std::int16_t i) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buf, &size);
  put(i, f);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(Fputi, WritesTheBitPatternInEitherOrder) {
  EXPECT_EQ(written(fputi, 0x1234), "\x34\x12");
  EXPECT_EQ(written(fputi2, 0x1234), "\x12\x34");
  EXPECT_EQ(written(fputi, -1), "\xFF\xFF");
  EXPECT_EQ(written(fputi, 101), std::string("\x65\x00", 2));
  EXPECT_EQ(written(fputi2, 11), std::string("\x00\x0B", 2));
  EXPECT_EQ(written(fputi2, static_cast<std::int16_t>(0xEA11)), "\xEA\x11");
}

TEST(Addext, CutsAtTheFirstDotOrSpaceAndAppends) {
  struct Case {
    const char* name;
    const char* ext;
    const char* want;
  } cases[] = {
      {"cat", ".bmp", "cat.bmp"}, {"cat.BMP", ".92i", "cat.92i"}, {"cat.92i", "", "cat"},
      {"a.b.c", ".92i", "a.92i"}, {"my pic", ".bmp", "my.bmp"},   {".hidden", ".bmp", ".bmp"},
      {"", ".bmp", ".bmp"},       {"cat.gif", ".bmp", "cat.bmp"},
  };
  for (const auto& c : cases) {
    char buf[80] = {};
    std::strcpy(buf, c.name);
    addext(buf, c.ext);
    EXPECT_STREQ(buf, c.want) << c.name << " + " << c.ext;
  }
}

TEST(Addext, LeavesANameWithoutAStopInItsFirst80CharactersAlone) {
  char buf[100];
  std::memset(buf, 'x', sizeof buf);
  buf[99] = 0;
  addext(buf, ".bmp");
  EXPECT_EQ(std::strlen(buf), 99u);
}

}  // namespace

#include "program/fgeti.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string_view>

std::uint16_t fgeti(std::FILE* fp) {
  // End of file is -1, whose low byte is 0xFF.
  const unsigned lo = static_cast<unsigned>(std::fgetc(fp)) & 0xFF;
  const unsigned hi = static_cast<unsigned>(std::fgetc(fp)) & 0xFF;
  return static_cast<std::uint16_t>(lo + 256 * hi);
}

void fputi(std::int16_t i, std::FILE* fp) {
  const auto u = static_cast<std::uint16_t>(i);
  std::fputc(u & 0xFF, fp);
  std::fputc(u >> 8, fp);
}

void fputi2(std::int16_t i, std::FILE* fp) {
  const auto u = static_cast<std::uint16_t>(i);
  std::fputc(u >> 8, fp);
  std::fputc(u & 0xFF, fp);
}

void addext(char* src, const char* ext) {
  for (int x = 0; x < 80; ++x) {
    if (src[x] == '.' || src[x] == ' ' || src[x] == 0) {
      std::strcpy(src + x, ext);
      return;
    }
  }
}

namespace {

bool sameignoringcase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

struct Dirclose {
  void operator()(DIR* d) const { closedir(d); }
};

}  // namespace

std::string findname(const char* name) {
  struct stat st;
  if (lstat(name, &st) == 0 || errno != ENOENT) return name;
  const std::string_view path(name);
  const std::size_t cut = path.rfind('/') + 1;  // 0 when there is no folder
  const std::string folder(path.substr(0, cut));
  const std::string_view base = path.substr(cut);
  const std::unique_ptr<DIR, Dirclose> dir(opendir(folder.empty() ? "." : folder.c_str()));
  if (base.empty() || !dir) return name;
  std::string found;
  int matches = 0;
  while (const dirent* e = readdir(dir.get()))
    if (sameignoringcase(e->d_name, base) && ++matches == 1) found = e->d_name;
  return matches == 1 ? folder + found : std::string(name);
}

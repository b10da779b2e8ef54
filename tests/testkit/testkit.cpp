#include "testkit/testkit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// libtifiles is C and spells `restrict`, which C++ does not have.
#define restrict __restrict
#include <tifiles.h>
#undef restrict

namespace testkit {

Tempdir::Tempdir() {
  std::string pattern = (fs::temp_directory_path() / "vexorin-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

Tempdir::~Tempdir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so they can go.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->is_directory(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string readfile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writefile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

std::string hex(const std::string& bytes) {
  std::string s;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", c);
    s += b;
  }
  return s;
}

std::string firstdifference(const std::string& want, const std::string& got) {
  const std::size_t n = std::min(want.size(), got.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (want[i] != got[i]) {
      char b[96];
      std::snprintf(b, sizeof b, "first difference at offset %zu: want %02X, got %02X", i,
                    static_cast<unsigned char>(want[i]), static_cast<unsigned char>(got[i]));
      return b;
    }
  }
  if (want.size() != got.size())
    return "lengths differ: want " + std::to_string(want.size()) + " bytes, got " +
           std::to_string(got.size());
  return {};
}

namespace {

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Colour overwhite(Colour c, std::uint8_t a) {
  const double k = a / 255.0;
  const auto mix = [&](int level) {
    return static_cast<std::uint8_t>(std::lround(level * k + 255 * (1 - k)));
  };
  return {mix(c.r), mix(c.g), mix(c.b)};
}

Raster raster(int w, int h, const std::function<bool(int, int)>& dark) {
  Raster r;
  r.xres = static_cast<std::int16_t>(w);
  r.yres = static_cast<std::int16_t>(h);
  r.xtrabits = static_cast<std::int16_t>((8 - w % 8) % 8);
  const int row = w + r.xtrabits;
  const std::size_t size = static_cast<std::size_t>(row) * h + 1;
  r.dan = std::make_unique<std::uint8_t[]>(size);
  std::memset(r.dan.get(), 0, size);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) r.dan[row * (h - 1 - y) + x] = dark(x, y) ? 1 : 0;
  return r;
}

void copydata(const fs::path& dir) {
  const fs::path data = fs::path(VEXORIN_BUILDDIR) / "data";
  for (const char* name : {"ti92.dat", "vexorin.tpk"}) {
    if (fs::exists(data / name))
      fs::copy_file(data / name, dir / name, fs::copy_options::overwrite_existing);
  }
}

namespace {

// The program in `dir` with `args`, `input` on its standard input and its standard output kept,
// or sent to the file `out` when that is given; no display, so the stream backend is chosen.
Run launch(const fs::path& dir, const std::vector<std::string>& args,
           const std::vector<std::string>& env, const std::string& input, const std::string& out) {
  Tempdir io;
  writefile(io / "in", input);
  writefile(io / "out", "");
  std::string cmd = "cd " + quote(dir.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY";
  for (const auto& e : env) cmd.append(" ").append(quote(e));
  cmd += " " + quote(VEXORIN_PROGRAM);
  for (const auto& a : args) cmd.append(" ").append(quote(a));
  cmd += " <" + quote((io / "in").string()) + " >" +
         quote(out.empty() ? (io / "out").string() : out) + " 2>" + quote((io / "err").string());
  const int raw = std::system(cmd.c_str());
  Run r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readfile(io / "out");
  r.err = readfile(io / "err");
  return r;
}

}  // namespace

Run runconverter(const fs::path& dir, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::string& input) {
  return launch(dir, args, env, input, "");
}

cli::Parsed parsecli(std::vector<std::string> args) {
  args.insert(args.begin(), "vexorin");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return cli::parse(static_cast<int>(args.size()), argv.data());
}

Run runprogram(const fs::path& dir, const std::string& input, const std::vector<std::string>& env,
               bool withdata, const std::string& out) {
  if (withdata) copydata(dir);
  return launch(dir, {}, env, input, out);
}

namespace {

// One picture variable as libtifiles hands it over: the data length, height and width as
// big-endian 16-bit numbers, the packed rows, then the type tag.
Tiview entryview(const VarEntry* e, CalcModel model) {
  Tiview v;
  v.name = e->name;
  v.folder = e->folder;
  v.model = tifiles_model_to_string(model);
  const auto be = [&](int at) { return e->data[at] << 8 | e->data[at + 1]; };
  if (e->type != 0x10) {
    v.problem = "not a picture variable";
  } else if (e->size < 7 || e->data[e->size - 1] != 0xDF) {
    v.problem = "no picture data ending in the picture tag";
  } else if (static_cast<unsigned>(be(0)) != e->size - 2) {
    v.problem =
        "data length " + std::to_string(be(0)) + " for " + std::to_string(e->size - 2) + " bytes";
  } else {
    v.height = be(2);
    v.width = be(4);
    v.bits.assign(e->data + 6, e->data + e->size - 1);
    v.data.assign(e->data, e->data + e->size);
  }
  return v;
}

Tiview failed(std::string why) {
  Tiview v;
  v.problem = std::move(why);
  return v;
}

// Every entry of `file`, or one view saying why it cannot be read.
std::vector<Tiview> tireadall(const fs::path& file) {
  static const bool ready = (tifiles_library_init(), true);
  (void)ready;
  // The 68k reader releases the content itself on every failure, so a failed read is not
  // followed by a delete; a missing file is reported before the library sees it.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {failed("no file " + file.string())};
  std::vector<Tiview> views;
  FileContent* content = tifiles_content_create_regular(CALC_TI92);
  if (!content) return {failed("libtifiles could not make a file content")};
  if (tifiles_file_read_regular(file.string().c_str(), content) != 0)
    return {failed("libtifiles cannot read " + file.string())};
  if (content->checksum != content->stored_checksum) {
    views.push_back(failed("checksum: computed " + std::to_string(content->checksum) + ", stored " +
                           std::to_string(content->stored_checksum)));
  } else {
    for (unsigned i = 0; i < content->num_entries; ++i)
      views.push_back(entryview(content->entries[i], content->model));
    if (views.empty()) views.push_back(failed("no variable in the file"));
  }
  tifiles_content_delete_regular(content);
  return views;
}

}  // namespace

Tiview tireadpicture(const fs::path& file) {
  std::vector<Tiview> views = tireadall(file);
  if (views.size() != 1 && views[0].problem.empty()) views[0].problem = "not one picture variable";
  return views[0];
}

Tiview tiread(const fs::path& file) {
  Tiview v = tireadpicture(file);
  if (v.problem.empty() && v.model != "TI92") v.problem = "not a TI-92 file";
  return v;
}

std::vector<Tiview> tireadgroup(const fs::path& file) {
  return tireadall(file);
}

}  // namespace testkit

// The z80 calculators' files. Offsets below are from the start of the file.
#include "convert/calcfile8x.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace convert::z80 {

namespace {

constexpr std::size_t lengthat = 53;  // the entries' length, then the entries
constexpr std::size_t entriesat = 55;
constexpr char comment[] = "Picture made with Vexorin";
// The token that names Pic1 to Pic0: 0x60, then 0 for Pic1 up to 9 for Pic0.
constexpr std::uint8_t pictoken = 0x60;

void le16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
unsigned get16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<unsigned>(b[at] | b[at + 1] << 8);
}
unsigned sum(std::span<const std::uint8_t> b) {
  unsigned s = 0;
  for (std::uint8_t c : b) s += c;
  return s & 0xFFFF;
}

// The stored screen's rows: the TI-85 and TI-86 keep 128 pixels a row, the others 96.
int storedwidth(const Model& m) {
  return m.lcdwidth;
}
int storedheight(const Model& m) {
  return m.lcdheight;
}

// The name as the file stores it: Pic1 to Pic0 as their tokens, else the letters themselves.
std::string filename(const Model& m, std::string_view name) {
  if (m.numbered && name.size() == 4 && name.substr(0, 3) == "pic" && name[3] >= '0' &&
      name[3] <= '9')
    return {static_cast<char>(pictoken), static_cast<char>((name[3] - '0' + 9) % 10)};
  return std::string(name.substr(0, 8));
}
std::string readname(const Model& m, std::string_view stored) {
  stored = stored.substr(0, std::min(stored.find('\0'), stored.size()));
  if (m.entry == Entry::ti86)
    stored = stored.substr(0, std::min(stored.find_last_not_of(' ') + 1, stored.size()));
  if (m.numbered && stored.size() >= 1 && static_cast<std::uint8_t>(stored[0]) == pictoken)
    return std::string("pic") +
           static_cast<char>('0' + (stored.size() > 1 ? stored[1] + 1 : 1) % 10);
  return std::string(stored);
}

// One entry: its header (which differs between the models), then its data.
void entry(Bytes& out, const Model& m, const Groupentry& e) {
  const std::string name = filename(m, e.name);
  const unsigned size = static_cast<unsigned>(e.data.size());
  switch (m.entry) {
    case Entry::ti85:
      le16(out, static_cast<unsigned>(4 + name.size()));
      break;
    case Entry::ti86:
      le16(out, 0x0C);
      break;
    case Entry::ti83plus:
      le16(out, 0x0D);
      break;
    default:
      le16(out, 0x0B);
      break;
  }
  le16(out, size);
  out.push_back(m.pictype);
  if (m.entry == Entry::ti85 || m.entry == Entry::ti86)
    out.push_back(static_cast<std::uint8_t>(name.size()));
  const std::size_t width = m.entry == Entry::ti85 ? name.size() : 8;
  const char pad = m.entry == Entry::ti86 ? ' ' : '\0';
  for (std::size_t i = 0; i < width; ++i)
    out.push_back(static_cast<std::uint8_t>(i < name.size() ? name[i] : pad));
  if (m.entry == Entry::ti83plus) out.insert(out.end(), {0x00, 0x00});  // version, not archived
  le16(out, size);
  out.insert(out.end(), e.data.begin(), e.data.end());
}

const Model* bysignature(std::span<const std::uint8_t> b) {
  const std::string_view signature(reinterpret_cast<const char*>(b.data()), 8);
  for (const Model& m : models())
    if (m.family != Family::m68k && m.signature == signature) return &m;
  return nullptr;
}

// One entry as read: where its data lies and what it is.
struct Found {
  std::uint8_t type = 0;
  std::string name;
  std::size_t at = 0;  // the data
  unsigned size = 0;
};

// The entry at `at` within the entries ending at `end`, or why it cannot be one.
std::string readentry(std::span<const std::uint8_t> b, const Model& m, std::size_t at,
                      std::size_t end, Found& f) {
  if (end - at < 4) return "an entry cut short";
  const unsigned header = get16(b, at);
  f.size = get16(b, at + 2);
  if (header < 3 || header > 16 || end - at < 2 + header + 2u)
    return "an entry header of " + std::to_string(header) + " bytes";
  f.type = b[at + 4];
  std::string stored(reinterpret_cast<const char*>(b.data() + at + 5), header - 3);
  if (m.entry == Entry::ti85 || m.entry == Entry::ti86) {
    const std::size_t length = static_cast<std::uint8_t>(stored[0]);
    stored = stored.substr(1, std::min(length, stored.size() - 1));
  } else {
    stored = stored.substr(0, 8);
  }
  f.name = readname(m, stored);
  const std::size_t second = at + 2 + header;
  if (get16(b, second) != f.size) return "an entry whose two sizes differ";
  f.at = second + 2;
  if (end - f.at < f.size) return "an entry larger than the file";
  return {};
}

std::string kind(std::uint8_t type) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", type);
  return std::string("a type ") + hex;
}

}  // namespace

Head head(const Model& model) {
  Head h{};
  std::copy(model.signature.begin(), model.signature.end(), h.begin());
  h[8] = 0x1A;
  h[9] = model.entry == Entry::ti85 ? 0x0C : 0x0A;
  h[10] = 0x00;
  std::copy_n(comment, std::strlen(comment), h.begin() + commentat);
  return h;
}

Bytes picturedata(const Model& model, const Raster& r) {
  const int width = storedwidth(model), height = storedheight(model);
  const int rowbytes = width / 8;
  Bytes out;
  le16(out, static_cast<unsigned>(rowbytes * height));
  for (int y = 0; y < height; ++y) {
    const int ry = r.yres - 1 - y;  // the raster's row 0 is the picture's bottom row
    for (int x = 0; x < width; x += 8) {
      unsigned byte = 0;
      for (int i = 0; i < 8; ++i)
        if (ry >= 0 && x + i < r.xres && r.cell(x + i, ry) != 0) byte |= 0x80u >> i;
      out.push_back(static_cast<std::uint8_t>(byte));
    }
  }
  return out;
}

Bytes file(const Model& model, const Head& head, std::span<const Groupentry> entries) {
  Bytes body;
  for (const Groupentry& e : entries) entry(body, model, e);
  Bytes out(head.begin(), head.begin() + headsize);
  le16(out, static_cast<unsigned>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  le16(out, sum(body));
  return out;
}

Calcread read(std::span<const std::uint8_t> b) {
  Calcread r;
  const Model* m = b.size() >= 8 ? bysignature(b) : nullptr;
  if (!m) {
    r.error = "not a calculator variable file";
    return r;
  }
  if (b.size() < entriesat + 2) {
    r.error = "cut short: " + std::to_string(b.size()) + " bytes, too few for a picture file";
    return r;
  }
  const std::size_t length = get16(b, lengthat);
  if (entriesat + length + 2 != b.size()) {
    r.error = "its head gives " + std::to_string(length) + " bytes of variables, the file holds " +
              std::to_string(b.size() < entriesat + 2 ? 0 : b.size() - entriesat - 2);
    return r;
  }
  const std::size_t end = entriesat + length;
  const auto entries = b.subspan(entriesat, length);
  const unsigned stored = get16(b, end);
  if (stored != sum(entries)) {
    char why[64];
    std::snprintf(why, sizeof why, "bad checksum: stored %04X, computed %04X", stored,
                  sum(entries));
    r.error = why;
    return r;
  }
  Found f;
  r.error = readentry(b, *m, entriesat, end, f);
  if (!r) return r;
  if (f.at + f.size != end) {
    r.error = "a group file of several variables, not a single picture";
    return r;
  }
  if (f.type != m->pictype) {
    r.error = "holds " + kind(f.type) + " variable, not a picture";
    return r;
  }
  const int width = storedwidth(*m), height = storedheight(*m);
  const unsigned rows = static_cast<unsigned>(width / 8 * height);
  if (f.size != rows + 2) {
    r.error = "a picture of " + std::to_string(f.size) + " bytes, a " + std::string(m->name) +
              " picture has " + std::to_string(rows + 2);
    return r;
  }
  if (get16(b, f.at) != rows) {
    r.error = "its picture length says " + std::to_string(get16(b, f.at)) + " bytes, a " +
              std::string(m->name) + " picture has " + std::to_string(rows);
    return r;
  }
  Calcpicture& p = r.picture;
  p.model = m;
  p.name = f.name;
  p.width = width;
  p.height = height;
  p.dark.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.dark[static_cast<std::size_t>(y) * width + x] =
          (b[f.at + 2 + static_cast<std::size_t>(y) * (width / 8) + x / 8] >> (7 - x % 8)) & 1;
  return r;
}

}  // namespace convert::z80

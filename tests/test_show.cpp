// vexorin --show: its background, its frames against the converter's own files for the same
// settings, its saves, its status lines and its keys. Expected frames are worked out here from
// the picture files the command line writes, read back by libtifiles, and from the background
// bitmap the build packs.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/show.h"
#include "platform/pc.h"
#include "program/image.h"
#include "testkit/formats.h"
#include "testkit/png.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testkit::Colour;
using testkit::Picture;

constexpr int panelx = 40, panely = 16, panelw = 240, panelh = 128;
constexpr std::uint8_t black = 0, rim = 17, face = 29;

const fs::path library = fs::path(VEXORIN_BUILDDIR) / "data" / "vexorin.tpk";

// A picture with no symmetry (a flip or a swapped row shows) and greys of every level across it
// (every method, threshold and brightness changes something), twice as wide as high.
Picture photo() {
  Picture p(300, 150);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const auto v = std::uint8_t((x * 255 / 299 + y / 3) % 256);
      p.at(x, y) = {v, std::uint8_t(v / 2 + 60), std::uint8_t(255 - v)};
    }
  for (int y = 10; y < 50; ++y)
    for (int x = 20; x < 90; ++x) p.at(x, y) = testkit::dark;
  return p;
}

std::string photopng() {
  const Picture p = photo();
  std::vector<std::uint16_t> samples;
  for (const Colour& c : p.pixels) samples.insert(samples.end(), {c.r, c.g, c.b});
  testkit::Pngshape shape;
  shape.colourtype = 2;
  return testkit::png(p.width, p.height, samples, shape);
}

// Palette indices as colours shown, through the palette the PNG frames carry.
Colour shade(std::uint8_t index) {
  const pc::Rgb c = pc::palette[index];
  return {c.r, c.g, c.b};
}

bool same(Colour a, Colour b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// The background of the preview, record 1 of the built library, as shown over white.
Picture background() {
  Image screen;
  EXPECT_EQ(screen.gen(library.c_str(), show::backgroundrecord), loaded);
  Picture p(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t c = screen.getpixel(std::int16_t(x), std::int16_t(199 - y));
      p.at(x, y) = shade(c == screen.trans ? 15 : c);
    }
  return p;
}

// What the panel must show for a picture file written by the converter: the model's screen
// (lcdw x lcdh) centred on the panel, dark beyond it, and the file's picture at 1:1 with its top
// left pixel on the screen's, where the calculator's RclPic puts it.
Picture panel(const testkit::Tiview& file, int lcdw, int lcdh) {
  Picture p(panelw, panelh, shade(rim));
  for (int y = (panelh - lcdh) / 2; y < (panelh + lcdh) / 2; ++y)
    for (int x = (panelw - lcdw) / 2; x < (panelw + lcdw) / 2; ++x) p.at(x, y) = shade(face);
  const int x0 = (panelw - lcdw) / 2, y0 = (panelh - lcdh) / 2;
  const int stride = (file.width + 7) / 8;
  for (int y = 0; y < file.height; ++y)
    for (int x = 0; x < file.width; ++x)
      if (file.bits[y * stride + x / 8] & (0x80 >> x % 8)) p.at(x0 + x, y0 + y) = shade(black);
  return p;
}

std::string firstwrong(const Picture& want, const Picture& got, int dx, int dy) {
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (!same(want.at(x, y), got.at(x + dx, y + dy)))
        return "pixel (" + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ")";
  return "";
}

// Outside the panel and the two status lines, a frame is the background as it stands.
std::string firstwrongaround(const Picture& got) {
  static const Picture bg = background();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inpanel = x >= panelx && x < panelx + panelw && y >= panely && y < panely + panelh;
      const bool intext = y >= show::statusy && y < show::settingsy + 7 && x >= show::statusx &&
                          x < show::statusx + show::textcolumns * 6;
      if (!inpanel && !intext && !same(bg.at(x, y), got.at(x, y)))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  return "";
}

Picture frame(const fs::path& dir, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", n);
  std::string why;
  const auto png = testkit::readpng(dir / name, why);
  EXPECT_TRUE(png) << name << ": " << why;
  return png ? png->picture : Picture(320, 200);
}

TEST(ShowBackground, ThePanelIsTheLargestScreenAndKeepsTheFaceColour) {
  const Picture bg = background();
  for (int y = panely - 1; y <= panely + panelh; ++y)
    for (int x = panelx - 1; x <= panelx + panelw; ++x) {
      const bool in = x >= panelx && x < panelx + panelw && y >= panely && y < panely + panelh;
      ASSERT_EQ(same(bg.at(x, y), shade(face)), in) << x << ", " << y;
    }
  for (const auto& m : convert::models()) {
    if (m.family == convert::Family::colour) continue;  // cut to the panel, for now
    EXPECT_LE(m.lcdwidth, panelw) << m.name;
    EXPECT_LE(m.lcdheight, panelh) << m.name;
  }
}

// One run of --show through the stream display, one frame a key, each frame's panel the picture
// file the command line writes for the settings those keys reach.
TEST(ShowFrames, EveryKeyShowsWhatTheConverterWritesForTheSameSettings) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "cat.png", photopng());
  struct Case {
    char key;  // the key that leads to this frame (0: the first frame)
    std::vector<std::string> args;
    int lcdw, lcdh;
  };
  const std::vector<Case> cases = {
      {0, {}, 240, 128},
      {'d', {"-d", "threshold"}, 240, 128},
      {'-', {"-d", "threshold", "-t", "169"}, 240, 128},
      {'d', {"-d", "floyd-steinberg"}, 240, 128},
      {'+', {"-d", "floyd-steinberg", "--brightness", "5"}, 240, 128},
      {'i', {"-d", "floyd-steinberg", "--brightness", "5", "-i"}, 240, 128},
      {']', {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5"}, 240, 128},
      {'f',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "--fill"},
       240,
       128},
      {'\0', {}, 0, 0},  // an extended key: the next code is its scan code, not a command
      {'I',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "--fill"},
       240,
       128},
      {'f',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "--stretch"},
       240,
       128},
      {'f', {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5"}, 240, 128},
      {'m',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "-m", "92p"},
       240,
       128},
      {'m',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "-m", "v200"},
       240,
       128},
      {'m',
       {"-d", "floyd-steinberg", "--brightness", "5", "-i", "--contrast", "5", "-m", "89"},
       160,
       100},
      {'D',
       {"-d", "threshold", "-t", "169", "--brightness", "5", "-i", "--contrast", "5", "-m", "89"},
       160,
       100},
      {'D', {"-d", "best", "--brightness", "5", "-i", "--contrast", "5", "-m", "89"}, 160, 100},
  };
  std::string keys;
  for (std::size_t i = 1; i < cases.size(); ++i) keys += cases[i].key;
  const auto run = testkit::runconverter(
      dir.path(), {"--show", "cat.png"},
      {"VEXORIN_DISPLAY=stream", "VEXORIN_FRAMES=" + (dir / "frames").string()}, keys + "\x1b");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    if (c.lcdw == 0) continue;  // the scan code's frame is checked by the next case
    SCOPED_TRACE("frame " + std::to_string(n) + " after '" + std::string(1, c.key) + "'");
    std::vector<std::string> args = c.args;
    const auto m = std::find(args.begin(), args.end(), "-m");
    const std::string want =
        "want" + std::string(convert::modelbyid(m == args.end() ? "92" : m[1])->extension);
    args.insert(args.end(), {"-o", want, "cat.png"});
    const auto convert = testkit::runconverter(dir.path(), args);
    ASSERT_EQ(convert.status, 0) << convert.err;
    const testkit::Tiview file = testkit::tireadpicture(dir / want);
    ASSERT_EQ(file.problem, "");
    const Picture got = frame(dir / "frames", n);
    EXPECT_EQ(firstwrong(panel(file, c.lcdw, c.lcdh), got, panelx, panely), "");
    EXPECT_EQ(firstwrongaround(got), "");
  }
}

// With --pad the picture on the screen is the padded file's, as large as the box: the fitted
// picture centred, on each model's screen.
TEST(ShowFrames, PadShowsThePaddedPictureTheConverterWrites) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "cat.png", photopng());
  const auto run = testkit::runconverter(
      dir.path(), {"--show", "--pad", "-d", "ordered", "cat.png"},
      {"VEXORIN_DISPLAY=stream", "VEXORIN_FRAMES=" + (dir / "frames").string()}, "mmm\x1b");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::pair<const char*, int> models[] = {{"92", 1}, {"89", 4}};
  for (const auto& [model, n] : models) {
    SCOPED_TRACE(model);
    const convert::Model& m = *convert::modelbyid(model);
    const std::string want = "want" + std::string(m.extension);
    const auto convert = testkit::runconverter(
        dir.path(), {"--pad", "-d", "ordered", "-m", model, "-o", want, "cat.png"});
    ASSERT_EQ(convert.status, 0) << convert.err;
    const testkit::Tiview file = testkit::tireadpicture(dir / want);
    ASSERT_EQ(file.problem, "");
    EXPECT_EQ(file.width, m.graphwidth);
    EXPECT_EQ(file.height, m.graphheight);
    const Picture got = frame(dir / "frames", n);
    EXPECT_EQ(firstwrong(panel(file, m.lcdwidth, m.lcdheight), got, panelx, panely), "");
  }
}

// A colour model's picture is shown in colour (the display's nearest), and 's' writes the file
// the command line writes for it.
TEST(ShowColour, AColourPicIsShownInColourAndSavedAsTheCommandLineWritesIt) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "cat.png", photopng());
  const auto run = testkit::runconverter(
      dir.path(), {"--show", "-m", "84pce", "cat.png"},
      {"VEXORIN_DISPLAY=stream", "VEXORIN_FRAMES=" + (dir / "frames").string()}, "s\x1b");
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture got = frame(dir / "frames", 1);
  std::set<std::uint32_t> colours;
  for (int y = panely; y < panely + panelh; ++y)
    for (int x = panelx; x < panelx + panelw; ++x) {
      const Colour c = got.at(x, y);
      if (c.r != c.g || c.g != c.b) colours.insert(std::uint32_t(c.r) << 16 | c.g << 8 | c.b);
    }
  EXPECT_GE(colours.size(), 3u);
  ASSERT_EQ(testkit::runconverter(dir.path(), {"-m", "84pce", "-o", "want.8ci", "cat.png"}).status,
            0);
  EXPECT_EQ(testkit::firstdifference(testkit::readfile(dir / "want.8ci"),
                                     testkit::readfile(dir / "cat.8ci")),
            "");
}

// 's' writes the file the command line writes, says so on the console, and obeys -n.
TEST(ShowSave, WritesWhatTheConverterWritesAndSaysWhatItDid) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "cat.png", photopng());
  const auto run = testkit::runconverter(dir.path(), {"--show", "-m", "89", "cat.png"},
                                         {"VEXORIN_DISPLAY=stream"}, "dds\x1b");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string saved = testkit::readfile(dir / "cat.89i");
  // No one sees the stream's status line: what it says of the save goes to standard output.
  EXPECT_EQ(run.out, "saved cat.89i (" + std::to_string(saved.size()) + " bytes)\n");
  ASSERT_EQ(testkit::runconverter(
                dir.path(), {"-m", "89", "-d", "floyd-steinberg", "-o", "want.89i", "cat.png"})
                .status,
            0);
  EXPECT_EQ(testkit::firstdifference(testkit::readfile(dir / "want.89i"), saved), "");

  // -n keeps the file there and says so; the picture file stays as it was.
  const auto kept = testkit::runconverter(dir.path(), {"--show", "-n", "-m", "89", "cat.png"},
                                          {"VEXORIN_DISPLAY=stream"}, "s\x1b");
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, "cat.89i exists; kept\n");
  EXPECT_EQ(testkit::readfile(dir / "cat.89i"), saved);

  // A save never replaces another picture of the list: cat.png's file is the second picture.
  const auto other = testkit::runconverter(dir.path(), {"--show", "-m", "89", "cat.png", "cat.89i"},
                                           {"VEXORIN_DISPLAY=stream"}, "s\x1b");
  EXPECT_EQ(other.out, "cat.89i is a picture of this run too; not replaced\n");
  EXPECT_EQ(testkit::readfile(dir / "cat.89i"), saved);
}

// '?' lists every key the preview acts on.
TEST(ShowKeys, TheHelpNamesEveryKey) {
  const char* acted[] = {"d", "D", "+", "=", "-", "[", "]",     "i",
                         "f", "m", "s", "n", "p", "?", "Space", "Esc"};
  for (const char* key : acted) {
    bool listed = false;
    for (const std::string line : show::keylines()) {
      const std::string column = " " + line.substr(0, 7) + " ";
      listed = listed || column.find(" " + std::string(key) + " ") != std::string::npos;
    }
    EXPECT_TRUE(listed) << key;
  }
}

// Pictures that cannot be read are shown as such, the others still are, and the run ends with a
// line for each one that failed and status 1.
TEST(ShowPictures, NextAndPreviousGoRoundAndAnUnreadableOneIsToldOnce) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "a.png", photopng());
  testkit::writefile(dir / "b.bmp", "not a picture");
  const auto run = testkit::runconverter(
      dir.path(), {"--show", "a.png", "b.bmp", "missing.png"},
      {"VEXORIN_DISPLAY=stream", "VEXORIN_FRAMES=" + (dir / "frames").string()}, "n npspp\x1b");
  EXPECT_EQ(run.status, 1);
  const std::string err = run.err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_EQ(err.rfind("b.bmp: ", 0), 0u) << err;
  EXPECT_NE(err.find("\nmissing.png: "), std::string::npos) << err;
  // a, b, missing (Space), a ('n' went round), missing ('p' went back), 's' with nothing to
  // save, b, a.
  const Picture first = frame(dir / "frames", 1);
  EXPECT_EQ(firstwrong(first, frame(dir / "frames", 4), 0, 0), "");
  EXPECT_EQ(firstwrong(first, frame(dir / "frames", 8), 0, 0), "");
  EXPECT_EQ(firstwrong(frame(dir / "frames", 2), frame(dir / "frames", 7), 0, 0), "");
  EXPECT_NE(firstwrong(first, frame(dir / "frames", 3), 0, 0), "");
  EXPECT_EQ(firstwrong(frame(dir / "frames", 3), frame(dir / "frames", 5), 0, 0), "");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(dir / "a.92i"));
}

// A library with no second picture (the interactive program's alone, found first in the current
// folder) leaves the screen white: the status lines are then written in black.
TEST(ShowBackground, WithoutItTheStatusLinesAreBlackOnWhite) {
  testkit::Tempdir dir;
  testkit::writefile(dir / "cat.png", photopng());
  std::string library = "G";
  library += '\0';
  library += std::string(42, '\0') + std::string("\1\0\1\0\xff\x07", 6);  // one 1 x 1 picture
  testkit::writefile(dir / "vexorin.tpk", library);
  const auto run = testkit::runconverter(
      dir.path(), {"--show", "cat.png"},
      {"VEXORIN_DISPLAY=stream", "VEXORIN_FRAMES=" + (dir / "frames").string()}, "\x1b");
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture got = frame(dir / "frames", 1);
  int dark = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool inpanel = x >= panelx && x < panelx + panelw && y >= panely && y < panely + panelh;
      if (inpanel) continue;
      const bool black = same(got.at(x, y), shade(0));
      ASSERT_TRUE(black || same(got.at(x, y), shade(15))) << x << ", " << y;
      dark += black && y >= show::statusy && y < show::settingsy + 7;
    }
  EXPECT_GT(dark, 100);
}

// The status lines in process: what they say, the saved mark following the file on disk.
class ShowStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::reset();
    testkit::writefile(dir / "a-rather-long-picture-name-indeed.png", photopng());
    const std::string path = (dir / "a-rather-long-picture-name-indeed.png").string();
    const cli::Parsed p = testkit::parsecli({"--show", "-O", dir.path().string(), path});
    ASSERT_EQ(p.action, cli::Parsed::Action::run) << p.error;
    preview.emplace(p.options);
  }
  testkit::Tempdir dir;
  std::optional<show::Show> preview;
};

TEST_F(ShowStatus, SaysWhatIsShownAndWhetherTheFileHoldsIt) {
  show::Show& s = *preview;
  EXPECT_EQ(s.pictureline(), "a-rather-long-picture-n~  1/1  204x102  TI-92  fit");
  EXPECT_EQ(s.settingsline(), "best  b=+0  unsaved");
  struct Step {
    const char* keys;
    const char* pictureline;
    const char* settingsline;
  };
  // The rest of the models round to the TI-92 again.
  const std::string around(convert::models().size() - 1, 'm');
  const Step steps[] = {
      {"s", "a-rather-long-picture-n~  1/1  204x102  TI-92  fit",
       "saved a-rather-long-picture-name-ind~ (2747 bytes)"},
      {"", "a-rather-long-picture-n~  1/1  204x102  TI-92  fit", "best  b=+0  saved"},
      {"+", "a-rather-long-picture-n~  1/1  204x102  TI-92  fit", "best  b=+5  unsaved"},
      {"-", "a-rather-long-picture-n~  1/1  204x102  TI-92  fit", "best  b=+0  saved"},
      {"m", "a-rather-long-pict~  1/1  206x103  TI-92 Plus  fit", "best  b=+0  unsaved"},
      {around.c_str(), "a-rather-long-picture-n~  1/1  204x102  TI-92  fit", "best  b=+0  saved"},
      {"d-i]]f", "a-rather-long-picture-~  1/1  238x102  TI-92  fill",
       "threshold  t=169  c=+10  inverted  unsaved"},
      {"?", "a-rather-long-picture-~  1/1  238x102  TI-92  fill",
       "threshold  t=169  c=+10  inverted  unsaved"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    for (const char* k = step.keys; *k; ++k) EXPECT_TRUE(s.key(*k));
    if (!*step.keys) s.key('?');  // any key ends the message of the save
    EXPECT_EQ(s.pictureline(), step.pictureline);
    EXPECT_EQ(s.settingsline(), step.settingsline);
  }
  EXPECT_FALSE(s.key(27));
  EXPECT_FALSE(s.key(pc::endofinput));
}

TEST(ShowAuto, ThresholdChosenFromThePictureThenStepped) {
  // -t auto shows as such; the keys step from the usual threshold.
  pc::reset();
  testkit::Tempdir dir;
  testkit::writefile(dir / "pic.png", photopng());
  const cli::Parsed p = testkit::parsecli({"--show", "-t", "auto", (dir / "pic.png").string()});
  ASSERT_EQ(p.action, cli::Parsed::Action::run) << p.error;
  show::Show s(p.options);
  EXPECT_EQ(s.settingsline(), "threshold  t=auto  unsaved");
  EXPECT_TRUE(s.key('+'));
  EXPECT_EQ(s.settingsline(), "threshold  t=171  unsaved");
}

// A display too small for the whole screen is told the model's screen, true to its size on the
// panel (the whole panel while the keys are shown there), and the status lines as they stand.
TEST_F(ShowStatus, TellsASmallDisplayTheModelsScreenAndTheStatusLines) {
  show::Show& s = *preview;
  struct Step {
    const char* keys;
    int x, y, w, h;
  };
  const Step steps[] = {
      {"", panelx, panely, 240, 128},
      {"i", panelx, panely, 240, 128},
      {"mmm", panelx + 40, panely + 14, 160, 100},  // the TI-89
      {"?", panelx, panely, panelw, panelh},
      {"?", panelx + 40, panely + 14, 160, 100},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.keys);
    for (const char* k = step.keys; *k; ++k) EXPECT_TRUE(s.key(*k));
    const pc::Focus f = s.focus();
    EXPECT_EQ(f.x, step.x);
    EXPECT_EQ(f.y, step.y);
    EXPECT_EQ(f.w, step.w);
    EXPECT_EQ(f.h, step.h);
    EXPECT_EQ(f.heading, s.pictureline());
    EXPECT_EQ(f.legend, s.settingsline());
    // While the panel holds the keys, they are also there as text for a display too small for
    // the panel's glyphs.
    const bool keys = f.w == panelw && !f.text.empty();
    EXPECT_EQ(keys, std::string(step.keys) == "?" && f.x == panelx);
    if (keys) {
      EXPECT_NE(std::find(f.text.begin(), f.text.end(), "i      invert"), f.text.end());
    }
  }
  EXPECT_NE(s.focus().legend.find("inverted"), std::string::npos);
  EXPECT_NE(s.focus().heading.find("TI-89"), std::string::npos);
}

}  // namespace

// The converter's command line, in the manner of gzip and optipng: pictures in, files beside
// them out, one line for each picture that fails, status 0, 1 or 2.
#include "cli/cli.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <thread>

#include "convert/colour.h"
#include "convert/names.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Options without a short letter get ids past the characters.
enum Id : int {
  o_output = 'o',
  o_outdir = 'O',
  o_model = 'm',
  o_dither = 'd',
  o_threshold = 't',
  o_invert = 'i',
  o_noclobber = 'n',
  o_force = 'f',
  o_jobs = 'j',
  o_quiet = 'q',
  o_verbose = 'v',
  o_help = 'h',
  o_version = 'V',
  o_screen = 256,
  o_size,
  o_fit,
  o_fill,
  o_stretch,
  o_enlarge,
  o_pad,
  o_brightness,
  o_contrast,
  o_gamma,
  o_levels,
  o_tone,
  o_name,
  o_folder,
  o_comment,
  o_group,
  o_topng,
  o_list,
  o_plain,
  o_show,
  o_image,
  o_transparent,
  o_maxpixels,
};

struct Optiondef {
  const char* name;  // the long option
  int id;
  const char* value;  // the value's name in the help, null for an option without one
  const char* help;
};

// The one table of options: getopt_long's list, the short letters and --help come from it.
constexpr Optiondef optiondefs[] = {
    {"output", o_output, "FILE",
     "write the picture file to FILE, - for standard output (one picture only); its extension "
     "gives the model when -m does not"},
    {"output-dir", o_outdir, "DIR",
     "write the files into DIR, made with any folders above it that are missing (default: "
     "beside each picture)"},
    {"model", o_model, "MODEL",
     "calculator: 92, 92p, v200, 89, 89t (the TI-89 Titanium, which takes TI-89 files), 73, "
     "82, 83, 83p, 84p, 85, 86, 84pce, 83pce or 84pcse (default: 92)"},
    {"image", o_image, nullptr,
     "on the colour models, an Image (.8ca, 133 x 83 in 5-6-5 colour) instead of a Pic"},
    {"transparent", o_transparent, nullptr,
     "on the colour models' Pic, keep the picture's transparent pixels transparent"},
    {"screen", o_screen, "SCREEN",
     "graph or full: fit to the graph screen or the whole LCD (default: graph)"},
    {"size", o_size, "WxH", "fit to this box, at most the model's LCD (default: the screen)"},
    {"fit", o_fit, nullptr, "as large as fits in the box, aspect kept (the default)"},
    {"fill", o_fill, nullptr, "cover the box, cropped at the centre"},
    {"stretch", o_stretch, nullptr, "fill the box exactly, aspect not kept"},
    {"enlarge", o_enlarge, nullptr, "let --fit grow a picture smaller than the box"},
    {"pad", o_pad, nullptr,
     "make the picture as large as the box, the fitted one centred on light (as a picture "
     "is otherwise recalled at the screen's top left)"},
    {"dither", o_dither, "METHOD", nullptr},  // help made from the method table
    {"threshold", o_threshold, "N",
     "0..256 or auto (chosen from the picture), for --dither threshold (default: 170); given "
     "alone, it picks threshold"},
    {"invert", o_invert, nullptr, "swap dark and light"},
    {"brightness", o_brightness, "N", "-100..100 (default: 0)"},
    {"contrast", o_contrast, "N", "-100..100 (default: 0)"},
    {"gamma", o_gamma, "G", "a gamma above 0, up to 10 (default: 1, no change)"},
    {"levels", o_levels, "auto|none",
     "auto stretches the picture's own black and white points (default: none)"},
    {"tone", o_tone, "screen|linear",
     "what best aims at: screen, the tone of dots seen one by one, or linear, the picture's "
     "linear light as in earlier versions (default: screen)"},
    {"name", o_name, "VAR",
     "the variable's name, for one picture; VAR# numbers several: VAR1, VAR2, ... (default: "
     "made from each file name, numbered where two would clash)"},
    {"folder", o_folder, "NAME", "the folder the calculator stores it in (default: main)"},
    {"comment", o_comment, "TEXT",
     "the file's comment, up to 40 characters (default: the template's)"},
    {"group", o_group, "FILE",
     "write every picture into one group file FILE (the model's: .92g, .8xg, .86g...); its "
     "extension gives the model when -m does not"},
    {"to-png", o_topng, nullptr, "turn picture files into PNG files to look at"},
    {"plain", o_plain, nullptr, "--to-png on white instead of the calculator's grey"},
    {"list", o_list, nullptr,
     "list the variables of picture and group files: folder, name, kind, size, model"},
    {"show", o_show, nullptr,
     "show each picture as the calculator will and tune it with keys before saving"},
    {"no-clobber", o_noclobber, nullptr, "keep files that exist already"},
    {"force", o_force, nullptr,
     "replace a read-only file, and let --to-png replace a file that exists already"},
    {"jobs", o_jobs, "N", nullptr},             // its default is the machine's
    {"max-pixels", o_maxpixels, "N", nullptr},  // its default is the reader's
    {"quiet", o_quiet, nullptr, "no progress line"},
    {"verbose", o_verbose, nullptr, "say what was written, its size and method"},
    {"help", o_help, nullptr, "show this help and end"},
    {"version", o_version, nullptr, "show the version and end"},
};

constexpr convert::Method methods[] = {
    convert::Method::best,     convert::Method::threshold, convert::Method::floydsteinberg,
    convert::Method::atkinson, convert::Method::jarvis,    convert::Method::stucki,
    convert::Method::sierra,   convert::Method::ordered,   convert::Method::bluenoise,
};

int cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

std::string methodlist() {
  std::string list;
  for (convert::Method m : methods) {
    if (!list.empty()) list += ", ";
    list += convert::methodname(m);
  }
  return list;
}

std::string defaulthelp(const Optiondef& s) {
  if (s.id == o_dither)
    return methodlist() + "; none is threshold (default: " +
           std::string(convert::methodname(convert::Method::best)) + ")";
  if (s.id == o_jobs)
    return "convert N pictures at once (default: the number of cores, " + std::to_string(cores()) +
           ")";
  if (s.id == o_maxpixels)
    return "refuse a picture that decodes to more than N pixels; a large JPEG decodes scaled "
           "down (default: " +
           std::to_string(convert::Readoptions{}.maxpixels) + ")";
  return s.help;
}

// Past this, a picture's pixels would not fit the memory of any machine it runs on.
constexpr std::size_t maxmaxpixels = 4'000'000'000;

// Numbers are read whole: "12x" or "1e" is no number.
template <typename T>
bool number(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Applies one option to `o`; an empty string, or what is wrong with its value.
class Applier {
 public:
  explicit Applier(Options& o) : o(o) {}
  std::string apply(int id, std::string_view v);
  bool thresholdgiven = false;
  bool dithergiven = false;
  bool modelgiven = false;

 private:
  std::string range(std::string_view option, std::string_view v, const char* what) {
    return "invalid " + std::string(option) + " '" + std::string(v) + "': " + what;
  }
  bool* flag(int id);
  std::string files(int id, std::string_view v);
  std::string picture(int id, std::string_view v);
  std::string size(std::string_view v);
  std::string tone(int id, std::string_view v);
  std::string tiname(std::string_view option, std::string_view v, std::string& into);
  Options& o;
};

std::string Applier::size(std::string_view v) {
  const std::size_t x = v.find('x');
  int w = 0, h = 0;
  if (x == std::string_view::npos || !number(v.substr(0, x), w) || !number(v.substr(x + 1), h) ||
      w < 1 || h < 1)
    return range("--size", v, "give it as WIDTHxHEIGHT, such as 160x100");
  o.settings.fit.boxwidth = w;
  o.settings.fit.boxheight = h;
  o.sizegiven = true;
  return {};
}

std::string Applier::tone(int id, std::string_view v) {
  convert::Toneoptions& t = o.settings.tone;
  double d = 0;
  if (id == o_levels) {
    if (v != "auto" && v != "none") return range("--levels", v, "use auto or none");
    t.autolevels = v == "auto";
    return {};
  }
  if (id == o_gamma) {
    if (!number(v, d) || !(d > 0 && d <= 10))
      return range("--gamma", v, "use a number above 0, up to 10");
    t.gamma = d;
    return {};
  }
  const char* option = id == o_brightness ? "--brightness" : "--contrast";
  if (!number(v, d) || !(d >= -100 && d <= 100)) return range(option, v, "use -100..100");
  (id == o_brightness ? t.brightness : t.contrast) = d;
  return {};
}

std::string Applier::tiname(std::string_view option, std::string_view v, std::string& into) {
  into = convert::checkname(v);
  if (into.empty())
    return range(option, v, "a calculator name has 1 to 8 letters, digits or _, a letter first");
  return {};
}

// Options without a value that set one flag.
bool* Applier::flag(int id) {
  switch (id) {
    case o_enlarge:
      return &o.settings.fit.enlarge;
    case o_pad:
      return &o.settings.fit.pad;
    case o_invert:
      return &o.settings.halftone.invert;
    case o_topng:
      return &o.topng;
    case o_list:
      return &o.list;
    case o_plain:
      return &o.plain;
    case o_show:
      return &o.show;
    case o_image:
      return &o.image;
    case o_transparent:
      return &o.settings.halftone.transparent;
    case o_noclobber:
      return &o.noclobber;
    case o_force:
      return &o.force;
    default:
      return nullptr;
  }
}

// Where the files go and what they are called.
std::string Applier::files(int id, std::string_view v) {
  switch (id) {
    case o_output:
      if (v.empty()) return range("-o", v, "give a file name, or - for standard output");
      o.output = v;
      break;
    case o_outdir:
      if (v.empty()) return range("-O", v, "give a folder");
      o.outdir = v;
      break;
    case o_group:
      if (v.empty()) return range("--group", v, "give a file name, or - for standard output");
      o.group = v;
      break;
    case o_name:
      o.name = convert::checkgivenname(v);
      if (o.name.empty())
        return range("--name", v,
                     "a calculator name has 1 to 8 letters, digits or _, a letter first (or "
                     "ends in # to number several)");
      break;
    case o_folder:
      return tiname("--folder", v, o.folder);
    case o_comment:
      if (v.size() > 40) return range("--comment", v, "at most 40 characters");
      for (char c : v)
        if (c < 0x20 || c > 0x7E) return range("--comment", v, "printable ASCII only");
      o.comment = v;
      break;
    default:
      break;
  }
  return {};
}

// The picture's way to the calculator: model, box, method.
std::string Applier::picture(int id, std::string_view v) {
  convert::Halftoneoptions& h = o.settings.halftone;
  switch (id) {
    case o_model:
      o.model = convert::modelbyid(v);
      if (!o.model) return range("--model", v, ("use " + std::string(convert::modelids())).c_str());
      modelgiven = true;
      break;
    case o_screen:
      if (v != "graph" && v != "full") return range("--screen", v, "use graph or full");
      o.screen = v == "graph" ? Screen::graph : Screen::full;
      break;
    case o_size:
      return size(v);
    case o_fit:
      o.settings.fit.mode = convert::Fitmode::fit;
      break;
    case o_fill:
      o.settings.fit.mode = convert::Fitmode::fill;
      break;
    case o_stretch:
      o.settings.fit.mode = convert::Fitmode::stretch;
      break;
    case o_dither:
      // No dithering: the threshold on a monochrome screen, the nearest colour or plain rounding
      // on a colour one.
      if (v == "none") v = convert::methodname(convert::Method::threshold);
      if (!convert::methodbyname(v, h.method))
        return range("--dither", v, ("use " + methodlist()).c_str());
      dithergiven = true;
      h.crisp = false;  // a method named is the method used, line art or not
      break;
    case o_threshold:
      if (v == "auto")
        h.threshold = convert::thresholdauto;
      else if (!number(v, h.threshold) || h.threshold < 0 || h.threshold > 256)
        return range("--threshold", v, "use 0..256 or auto");
      thresholdgiven = true;
      break;
    case o_brightness:
    case o_contrast:
    case o_gamma:
    case o_levels:
      return tone(id, v);
    case o_tone:
      if (!convert::targetbyname(v, h.target)) return range("--tone", v, "use screen or linear");
      break;
    default:
      break;
  }
  return {};
}

std::string Applier::apply(int id, std::string_view v) {
  if (bool* f = flag(id)) {
    *f = true;
    return {};
  }
  switch (id) {
    case o_quiet:
      o.verbosity = 0;
      return {};
    case o_verbose:
      o.verbosity = 2;
      return {};
    case o_jobs:
      if (!number(v, o.jobs) || o.jobs < 1 || o.jobs > 1024) return range("-j", v, "use 1..1024");
      return {};
    case o_maxpixels:
      if (!number(v, o.maxpixels) || o.maxpixels < 1 || o.maxpixels > maxmaxpixels)
        return range("--max-pixels", v, "use 1..4000000000");
      return {};
    case o_output:
    case o_outdir:
    case o_group:
    case o_name:
    case o_folder:
    case o_comment:
      return files(id, v);
    default:
      return picture(id, v);
  }
}

bool endswith(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char a = s[s.size() - end.size() + i];
    const char b = end[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  return true;
}

// The box the pictures are fitted into: --size, else the model's screen.
std::string box(Options& o) {
  convert::Fitoptions& fit = o.settings.fit;
  const convert::Model& m = *o.model;
  o.settings.halftone.palette = convert::paletteof(m);
  if (!o.sizegiven) {
    fit.boxwidth = o.screen == Screen::graph ? m.graphwidth : m.lcdwidth;
    fit.boxheight = o.screen == Screen::graph ? m.graphheight : m.lcdheight;
  } else if (fit.boxwidth > m.lcdwidth || fit.boxheight > m.lcdheight) {
    return "--size " + std::to_string(fit.boxwidth) + "x" + std::to_string(fit.boxheight) +
           " is larger than the " + std::string(m.name) + "'s screen (" +
           std::to_string(m.lcdwidth) + "x" + std::to_string(m.lcdheight) + ")";
  }
  return {};
}

// The model that -o's or --group's file name asks for, taken when -m is not given; an -o that
// contradicts -m is refused here, a --group by outputs().
std::string modelfromname(Options& o, bool modelgiven) {
  const bool group = !o.group.empty();
  const std::string& file = group ? o.group : o.output;
  if (file.empty() || file == convert::standardstream) return {};
  const std::string option = group ? "--group " : "-o ";
  if (o.topng) {  // (--group with --to-png is refused by outputs())
    if (!group && (convert::modelbyfilename(file) || convert::modelbyfilename(file, true)))
      return option + file + ": --to-png writes PNG files";
    return {};
  }
  if (!group && convert::modelbyfilename(file, true))
    return "-o " + file + " names a group file; give it with --group";
  if (!group && endswith(file, ".png"))
    return "-o " + file +
           ": the converter writes calculator picture files; --to-png makes PNG files of them";
  const convert::Model* named = convert::modelbyfilename(file, group);
  if (named && !modelgiven) o.model = named;
  const convert::Model* image = o.image ? convert::imageof(*o.model) : nullptr;
  const convert::Model& wanted = image ? *image : *o.model;
  if (named && !group && !endswith(file, wanted.extension))
    return "-o " + file + ": a " + std::string(wanted.name) + " picture file ends in " +
           std::string(wanted.extension);
  return {};
}

// Standard input is one picture, read once, and needs a file named for it.
std::string stdinuse(const Options& o) {
  const auto n = std::count(o.pictures.begin(), o.pictures.end(), convert::standardstream);
  if (n == 0) return {};
  if (n > 1) return "- (standard input) can be given once";
  if (o.show) return "--show reads its keys, not a picture, from standard input";
  if (o.output.empty() && o.group.empty())
    return "a picture from standard input needs -o FILE (or -o - for standard output)";
  return {};
}

// What is written where: the options that name files or modes must agree.
std::string outputs(const Options& o) {
  if (o.pictures.empty()) return "no picture given";
  if (o.list && (o.topng || o.show || !o.group.empty() || !o.output.empty() || !o.outdir.empty()))
    return "--list only reads; it cannot be used with --to-png, --show, --group, -o or -O";
  if (o.show && o.output == convert::standardstream) return "--show cannot save to standard output";
  if (std::string why = stdinuse(o); !why.empty()) return why;
  if (!o.output.empty() && !o.outdir.empty()) return "-o and -O cannot be used together";
  if (!o.output.empty() && o.pictures.size() > 1)
    return "-o names one file but " + std::to_string(o.pictures.size()) +
           " pictures were given; use -O DIR";
  if (o.show && (o.topng || !o.group.empty()))
    return std::string("--show cannot be used with ") + (o.topng ? "--to-png" : "--group");
  if (!o.name.empty() && o.name.back() != '#' && o.pictures.size() > 1)
    return "--name " + o.name + " names one variable but " + std::to_string(o.pictures.size()) +
           " pictures were given; end it in # to number them (--name " + o.name.substr(0, 7) + "#)";
  if (o.group.empty()) return {};
  if (o.topng) return "--group and --to-png cannot be used together";
  if (!o.output.empty() || !o.outdir.empty())
    return "--group names the one file written; -o and -O do not apply";
  if (o.group != convert::standardstream && o.model->group.empty())
    return "--group: the " + std::string(o.model->name) + " has no group files here";
  if (o.group != convert::standardstream && !endswith(o.group, o.model->group))
    return "--group " + o.group + ": a " + std::string(o.model->name) + " group file ends in " +
           std::string(o.model->group);
  return {};
}

// The names and folders the model keeps.
std::string modelfits(Options& o) {
  if (o.image) {
    const convert::Model* image = convert::imageof(*o.model);
    if (!image)
      return "--image: the " + std::string(o.model->name) +
             " has no Image; use -m 84pce, 83pce or 84pcse";
    o.model = image;
  }
  const convert::Model& m = *o.model;
  if (o.settings.halftone.transparent) {
    if (m.family != convert::Family::colour || m.image)
      return "--transparent: only a colour Pic (-m 84pce, 83pce or 84pcse) keeps transparent "
             "pixels";
    o.settings.fit.coverage = true;
  }
  if (!o.name.empty()) {
    const std::string why = convert::namefault(m, o.name);
    if (!why.empty()) return "--name " + o.name + ": " + why;
  }
  if (!o.folder.empty() && m.family != convert::Family::m68k)
    return "--folder: the " + std::string(m.name) + " has no folders";
  return {};
}

// The checks that need the whole command line.
std::string finish(Options& o, const Applier& a) {
  if (std::string why = modelfromname(o, a.modelgiven); !why.empty()) return why;
  convert::Method& method = o.settings.halftone.method;
  if (a.thresholdgiven && a.dithergiven && method != convert::Method::threshold)
    return "--threshold applies to --dither threshold only";
  if (a.thresholdgiven && !a.dithergiven) method = convert::Method::threshold;
  std::string why = modelfits(o);
  if (why.empty()) why = box(o);
  if (why.empty()) why = outputs(o);
  if (why.empty()) {
    convert::Runnames run = convert::runnames(o.pictures, o.name);
    o.names = std::move(run.names);
    // The models with numbered pictures take Pic1 to Pic0 whatever the file names.
    if (!o.model->numbered) o.namenotes = std::move(run.notes);
  }
  return why;
}

// One option of the help: its names in a column of 26, the words wrapped before column 80.
std::string wrap(std::string left, const std::string& words) {
  constexpr std::size_t column = 26, width = 79;
  if (left.size() >= column) left += "\n" + std::string(column, ' ');
  left.resize(std::max(left.size(), column), ' ');
  std::size_t line = left.size() - left.rfind('\n') - 1;
  std::size_t at = 0;
  bool first = true;
  while (at < words.size()) {
    std::size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::size_t n = end - at;
    if (!first && line + 1 + n > width) {
      left += "\n" + std::string(column, ' ');
      line = column;
    } else if (!first) {
      left += ' ';
      ++line;
    }
    left.append(words, at, n);
    line += n;
    first = false;
    at = end + 1;
  }
  return left + "\n";
}

}  // namespace

Parsed parse(int argc, char** argv) {
  std::vector<option> longs;
  std::string shorts = ":";  // ':' first: a missing value is told apart from an unknown option
  for (const Optiondef& s : optiondefs) {
    longs.push_back({s.name, s.value ? required_argument : no_argument, nullptr, s.id});
    if (s.id < 256) {
      shorts.push_back(static_cast<char>(s.id));
      if (s.value) shorts.push_back(':');
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});
  Parsed p;
  Applier a(p.options);
  optind = 0;  // a fresh scan, also when parse() runs again in one process
  opterr = 0;
  auto fail = [&](std::string why) {
    p.action = Parsed::Action::error;
    p.error = std::move(why);
    return p;
  };
  for (;;) {
    const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    // A long option is named as typed; a short one may sit inside a bundle such as -qvx.
    const bool islong = given.rfind("--", 0) == 0;
    const std::string shortname = std::string("-") + static_cast<char>(optopt);
    if (c == '?') {
      if (islong) return fail("unknown or ambiguous option '" + given + "'");
      return fail("unknown option " + shortname);
    }
    if (c == ':')
      return fail("option " + (islong ? "'" + given + "'" : shortname) + " needs a value");
    if (c == o_help || c == o_version) {
      p.action = c == o_help ? Parsed::Action::help : Parsed::Action::version;
      return p;
    }
    const std::string why = a.apply(c, optarg ? optarg : "");
    if (!why.empty()) return fail(why);
  }
  for (int i = optind; i < argc; ++i) p.options.pictures.emplace_back(argv[i]);
  const std::string why = finish(p.options, a);
  if (!why.empty()) return fail(why);
  return p;
}

std::vector<Optioninfo> optionlist() {
  std::vector<Optioninfo> list;
  for (const Optiondef& s : optiondefs) {
    Optioninfo& o = list.emplace_back();
    o.name = s.name;
    o.letter = s.id < 256 ? static_cast<char>(s.id) : 0;
    o.value = s.value ? s.value : "";
    o.help = defaulthelp(s);
    if (s.id == o_model)
      for (std::string_view id : convert::everyid()) o.choices.emplace_back(id);
    if (s.id == o_dither)
      for (convert::Method m : methods) o.choices.emplace_back(convert::methodname(m));
    if (s.id == o_screen) o.choices = {"graph", "full"};
    // A value named by its choices: "auto|none".
    for (std::size_t at = 0, bar; o.value.find('|') != std::string::npos; at = bar + 1) {
      bar = std::min(o.value.find('|', at), o.value.size());
      o.choices.push_back(o.value.substr(at, bar - at));
      if (bar == o.value.size()) break;
    }
  }
  return list;
}

std::string helptext() {
  std::string t =
      "Usage: vexorin [OPTIONS] PICTURE...\n"
      "Converts pictures (PNG, JPEG, GIF, WebP, PNM, BMP or calculator pictures) into\n"
      "picture files for the TI-92, TI-92 Plus, Voyage 200, TI-89 or TI-89 Titanium,\n"
      "written beside each picture as NAME.92i (.9xi, .v2i, .89i). A PICTURE of - is\n"
      "standard input. Without arguments, vexorin starts the interactive program.\n\nOptions:\n";
  for (const Optiondef& s : optiondefs) {
    std::string left = "  ";
    left += s.id < 256 ? std::string("-") + static_cast<char>(s.id) + ", " : "    ";
    left += std::string("--") + s.name;
    if (s.value) left += std::string("=") + s.value;
    t += wrap(left, defaulthelp(s));
  }
  t += "\nExit status: 0 when every picture was converted, 1 when one failed, 2 for a\n"
       "wrong command line.\n";
  return t;
}

std::string versiontext() {
  return "vexorin " VEXORIN_VERSION "\n";
}

convert::Destination destination(const Options& options) {
  return {options.output, options.outdir};
}

std::string outputpath(const Options& options, const std::string& picture) {
  return convert::outputpath(destination(options), picture,
                             options.topng ? std::string_view(".png") : options.model->extension);
}

std::string variablename(const Options& options, const std::string& picture, std::size_t index) {
  const auto at = std::find(options.pictures.begin(), options.pictures.end(), picture);
  std::string name = at != options.pictures.end() && options.names.size() == options.pictures.size()
                         ? options.names[at - options.pictures.begin()]
                         // A picture of no run (an Options made by hand): its name alone.
                         : convert::runnames(std::span(&picture, 1), options.name).names[0];
  // Standard input has no file name: it takes -o's.
  if (name.empty()) name = convert::variablename({}, picture, destination(options));
  return convert::picturename(*options.model, name, index);
}

}  // namespace cli

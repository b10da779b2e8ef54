// The converter's command line: `vexorin [OPTIONS] PICTURE...` converts pictures to calculator
// picture files without a screen. The options parse into a plain value that every front end
// that converts (the command line, the live preview) shares, with the rules for the files they
// write.
#pragma once

#include <string>
#include <vector>

#include "convert/calcfile.h"
#include "convert/models.h"
#include "convert/pipeline.h"
#include "convert/writer.h"

namespace cli {

enum class Screen { graph, full };

struct Options {
  convert::Settings settings;  // the fit box is the model's screen unless --size gave one
  const convert::Model* model = &convert::models()[0];
  Screen screen = Screen::graph;
  bool sizegiven = false;  // --size
  std::string output;      // -o: the one output file
  std::string outdir;      // -O: the folder for every output file
  std::string name;        // --name, checked and folded, perhaps ending in #; empty: from files
  std::string folder;      // --folder, checked and folded; empty: the template's
  std::string comment;     // --comment; empty: the template's
  std::string group;       // --group: one group file for every picture
  bool topng = false;      // --to-png: picture files to PNG
  bool plain = false;      // --plain: PNG on white instead of the LCD grey
  bool list = false;       // --list: the variables picture and group files hold
  bool show = false;       // --show: the live preview, saving on a key
  bool image = false;      // --image: the colour model's Image rather than its Pic
  bool noclobber = false;  // -n
  bool force = false;      // -f: --to-png may replace an existing file
  int verbosity = 1;       // 0 with -q, 2 with -v
  int jobs = 0;            // -j; 0: one per core
  // --max-pixels: a picture decoding to more is refused (JPEGs count what they decode at)
  std::size_t maxpixels = convert::Readoptions{}.maxpixels;
  std::vector<std::string> pictures;
  std::vector<std::string> names;      // each picture's variable name, as convert::runnames()
  std::vector<std::string> namenotes;  // the lines saying which names were numbered
};

// What the command line asks for.
struct Parsed {
  enum class Action { run, help, version, error } action = Action::run;
  Options options;
  std::string error;  // for Action::error: one line, without the program's name
};
// Parses argv (argv[0] the program) with GNU conventions: long options with '=' or a separate
// value, bundled short options, "--" ending the options.
Parsed parse(int argc, char** argv);

// One option as --help shows it, for the man page and the shells' completions.
struct Optioninfo {
  std::string name;   // the long option, without "--"
  char letter = 0;    // the short one, 0 for none
  std::string value;  // the value's name ("FILE"), empty for an option without one
  std::string help;
  std::vector<std::string> choices;  // the values it takes, where they are a list
};
// Every option, in the help's order.
std::vector<Optioninfo> optionlist();

// The text of --help and --version.
std::string helptext();
std::string versiontext();

// Where -o and -O send the files.
convert::Destination destination(const Options& options);
// The file a conversion of `picture` writes: -o, else beside the picture or in -O's folder,
// with the model's extension (or .png for --to-png).
std::string outputpath(const Options& options, const std::string& picture);
// The variable name for `picture`, one of the run's pictures: --name, else made from its file
// name, distinct within the run; empty when nothing usable is left (the caller reports it).
// `index`: the picture's place in a group, which numbers the models' Pic1 to Pic0.
std::string variablename(const Options& options, const std::string& picture, std::size_t index = 0);

// Writes `raster` as the picture file for `picture` with `options` (model, head, folder, comment,
// name, -n); `written` gets the path and `size` the file's size. Empty on success, else one line
// saying why nothing was written.
std::string savepicture(const Options& options, const std::string& picture, const Raster& raster,
                        std::string& written, std::size_t& size);

// The whole command line run; returns the exit status (0 all done, 1 a picture failed, 2 a wrong
// command line).
// convert::loadhead() of the model's template, found among the program's data files.
bool templatehead(const convert::Model& model, convert::Head& head, std::string& why);

int climain(int argc, char** argv);

}  // namespace cli

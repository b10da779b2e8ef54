// Made while building from the command line's own option table, so that they list what --help
// lists: the man page (its OPTIONS section put into data/vexorin.1.in) and the bash and zsh
// completions.
//   vexorin-completions TEMPLATE OUTDIR   writes OUTDIR/vexorin.1, vexorin.bash and _vexorin
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/cli.h"

namespace {

// The value's kind of completion: files, folders, one of a list, or nothing (a number, a name).
enum class Kind { none, file, folder, choice };

Kind kindof(const cli::Optioninfo& o) {
  if (!o.choices.empty()) return Kind::choice;
  if (o.value == "FILE") return Kind::file;
  if (o.value == "DIR") return Kind::folder;
  return Kind::none;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : between) + w;
  return s;
}

// The names an option is typed by: "-o|--output".
std::string spellings(const cli::Optioninfo& o) {
  std::string s = "--" + o.name;
  if (o.letter) s = std::string("-") + o.letter + "|" + s;
  return s;
}

std::string bash() {
  std::ostringstream out;
  std::vector<std::string> words;
  out << "# bash completion for vexorin, made from its option table while building.\n"
         "_vexorin() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  # --option=value comes as three words, '=' the middle one.\n"
         "  if [[ $cur == = ]]; then prev=${COMP_WORDS[COMP_CWORD-1]}; cur=\n"
         "  elif [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}\n"
         "  fi\n"
         "  case $prev in\n";
  for (const cli::Optioninfo& o : cli::optionlist()) {
    words.push_back("--" + o.name);
    if (o.letter) words.push_back(std::string("-") + o.letter);
    if (o.value.empty()) continue;
    out << "    " << spellings(o) << ")\n      ";
    switch (kindof(o)) {
      case Kind::choice:
        out << "COMPREPLY=($(compgen -W '" << joined(o.choices, " ") << "' -- \"$cur\"))";
        break;
      case Kind::file:
        out << "COMPREPLY=($(compgen -f -- \"$cur\"))";
        break;
      case Kind::folder:
        out << "COMPREPLY=($(compgen -d -- \"$cur\"))";
        break;
      case Kind::none:
        out << "COMPREPLY=()";
        break;
    }
    out << "\n      return ;;\n";
  }
  out << "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W '"
      << joined(words, " ")
      << "' -- \"$cur\"))\n"
         "  else\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _vexorin vexorin\n";
  return out.str();
}

// A help text inside zsh's [...] in single quotes.
std::string zshtext(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '[' || c == ']') s += '\\';
    if (c == '\'') {
      s += "'\\''";
      continue;
    }
    s += c == ':' ? ' ' : c;
  }
  return s;
}

std::string zsh() {
  std::ostringstream out;
  out << "#compdef vexorin\n"
         "# zsh completion for vexorin, made from its option table while building.\n"
         "_arguments -s -S \\\n";
  for (const cli::Optioninfo& o : cli::optionlist()) {
    std::string action;
    switch (kindof(o)) {
      case Kind::choice:
        action = ":" + o.value + ":(" + joined(o.choices, " ") + ")";
        break;
      case Kind::file:
        action = ":" + o.value + ":_files";
        break;
      case Kind::folder:
        action = ":" + o.value + ":_files -/";
        break;
      case Kind::none:
        if (!o.value.empty()) action = ":" + o.value + ": ";
        break;
    }
    const std::string help = zshtext(o.help);
    const std::string suffix = o.value.empty() ? "" : "=";
    const std::string shortsuffix = o.value.empty() ? "" : "+";
    if (o.letter) {
      out << "  '(-" << o.letter << " --" << o.name << ")'{-" << o.letter << shortsuffix << ",--"
          << o.name << suffix << "}'[" << help << "]" << action << "' \\\n";
    } else {
      out << "  '--" << o.name << suffix << "[" << help << "]" << action << "' \\\n";
    }
  }
  out << "  '*:picture:_files'\n";
  return out.str();
}

// Text for roff: its backslashes and hyphens escaped, no line taken for a request.
std::string roff(const std::string& text) {
  std::string s;
  for (char c : text) {
    if (c == '\\')
      s += "\\e";
    else if (c == '-')
      s += "\\-";
    else
      s += c;
  }
  if (!s.empty() && (s[0] == '.' || s[0] == '\'')) s.insert(0, "\\&");
  return s;
}

std::string manoptions() {
  std::ostringstream out;
  for (const cli::Optioninfo& o : cli::optionlist()) {
    out << ".TP\n";
    if (o.letter) out << "\\fB\\-" << o.letter << "\\fR, ";
    out << "\\fB\\-\\-" << roff(o.name) << "\\fR";
    if (!o.value.empty()) out << "=\\fI" << roff(o.value) << "\\fR";
    out << "\n" << roff(o.help) << "\n";
  }
  return out.str();
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  f.close();
  if (!f) std::cerr << "vexorin-completions: cannot write " << path << "\n";
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vexorin-completions TEMPLATE OUTDIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream page;
  page << in.rdbuf();
  std::string man = page.str();
  const std::string mark = "@OPTIONS@\n";
  const std::size_t at = man.find(mark);
  if (!in || at == std::string::npos) {
    std::cerr << "vexorin-completions: " << argv[1] << " has no " << mark;
    return 1;
  }
  man.replace(at, mark.size(), manoptions());
  const std::string dir = argv[2];
  const bool ok = write(dir + "/vexorin.1", man) && write(dir + "/vexorin.bash", bash()) &&
                  write(dir + "/_vexorin", zsh());
  return ok ? 0 : 1;
}

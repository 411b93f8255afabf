/*
 * Turns the argument list into an Arguments value or an error text, and supplies the usage and
 * version texts. ParseArguments stops at the first bad argument; rules that depend on the whole
 * line are checked after the loop.
 */
#include "cli/arguments.h"

#ifndef KAVRIN_VERSION
#error KAVRIN_VERSION must be set by the build
#endif

namespace kavrin::cli {

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the first "--" is dropped; everything after it is a URL, even "-d" or another "--".
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == "-h" || arg == "--help")) {
      parsed.help = true;
      continue;
    }
    if (!optionsEnded && arg == "--version") {
      parsed.version = true;
      continue;
    }
    if (!optionsEnded && (arg == "-d" || arg == "-o")) {
      if (i + 1 >= args.size())
        return {std::nullopt, "option " + arg + " needs a value"};
      // Takes the next argument whatever it looks like, so "-o -h" names the file "-h". A repeated
      // option keeps its last value.
      const std::string& value = args[++i];
      if (value.empty())
        return {std::nullopt, "option " + arg + " needs a non-empty value"};
      if (arg == "-d") {
        parsed.saveFolder = value;
      } else {
        // The engine takes a bare name; a folder goes with -d.
        if (value.find('/') != std::string::npos || value == "." || value == "..") {
          return {std::nullopt, "NAME must be a file name without '/'; use -d for the folder"};
        }
        parsed.fileName = value;
      }
      continue;
    }
    // A lone "-" passes this test and is kept as a URL.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      return {std::nullopt, "unknown option " + arg};
    }
    if (arg.empty())
      return {std::nullopt, "the URL is empty"};
    parsed.urls.push_back(arg);
  }
  // Help and version need no URL, but a bad option anywhere on the line has already returned its
  // error.
  if (parsed.help || parsed.version)
    return {parsed, ""};
  if (parsed.urls.empty())
    return {std::nullopt, "no URL given"};
  // Several downloads cannot share one file name.
  if (parsed.urls.size() > 1 && !parsed.fileName.empty())
    return {std::nullopt, "-o NAME goes with one URL only"};
  return {parsed, ""};
}

std::string Usage() {
  return "usage: kavrin-get URL [-d DIR] [-o NAME]\n"
         "       kavrin-get URL URL... [-d DIR]\n"
         "       kavrin-get --help | --version\n"
         "  Downloads each URL (http, https, ftp, ftps) with libxldl.so, all at once.\n"
         "  -d DIR   save into DIR, created when missing (default: the current folder)\n"
         "  -o NAME  save as NAME, one URL only (default: the last path segment of URL,\n"
         "           or index.html)\n"
         "An existing file is never overwritten: a free name like \"name (1).ext\" is used.\n"
         "Ctrl-C pauses; running the same command again continues the partial file.\n"
         "Exit status: 0 all complete, 1 one failed, 2 bad arguments, 130 interrupted.\n";
}

// Joined at compile time, so KAVRIN_VERSION must be a string literal.
std::string VersionText() {
  return "kavrin-get " KAVRIN_VERSION "\n";
}

}  // namespace kavrin::cli

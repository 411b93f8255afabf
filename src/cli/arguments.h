// The command line of kavrin-get: URL... [-d DIR] [-o NAME], or --help, or
// --version. NAME goes with one URL only.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavrin::cli {

struct Arguments {
  std::vector<std::string> urls;  // in the order given, downloaded at once
  std::string saveFolder;         // as given; empty means the current folder
  std::string fileName;           // as given; empty means named after the link
  bool help = false;
  bool version = false;
};

struct ParsedArguments {
  std::optional<Arguments> arguments;
  std::string error;  // why the line was refused, when arguments is empty
};

ParsedArguments ParseArguments(const std::vector<std::string>& args);

std::string Usage();
std::string VersionText();

}  // namespace kavrin::cli

// Built-in settings; the program takes them from the build, tests inject
// their own.
#pragma once

#include <string>

namespace kavrin {

struct Settings {
  std::string shareHostMarker;        // marks a share link, any letter case
  std::string modeOneResolverPrefix;  // handed to the engine + the link
  std::string defaultResolverPrefix;  // fetched + the link
};

// The values the build was configured with (KAVRIN_* cache entries).
Settings BuiltInSettings();

}  // namespace kavrin

#include "download/settings.h"

#include "text/code_page.h"

namespace kavrin {

// The build hands the values over as UTF-8; the program works in code page 936.
Settings BuiltInSettings() {
  return Settings{
      .shareHostMarker = Utf8ToGbk(KAVRIN_SHARE_HOST_MARKER),
      .modeOneResolverPrefix = Utf8ToGbk(KAVRIN_MODE_ONE_RESOLVER_PREFIX),
      .defaultResolverPrefix = Utf8ToGbk(KAVRIN_DEFAULT_RESOLVER_PREFIX),
  };
}

}  // namespace kavrin

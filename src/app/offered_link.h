// A link handed over on the command line (a browser passing a "thunder://"
// link, say) waits in the URL box as if typed: the name suggestion follows
// it, and only the start button starts it.
#pragma once

#include <string>

namespace kavrin {

class MainWindow;

// link as the command line holds it, in the locale's encoding.
void OfferLink(MainWindow& window, const std::string& link);

}  // namespace kavrin

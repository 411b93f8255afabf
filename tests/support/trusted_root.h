// Windows only: trusting a test certificate as a user who trusts it would,
// in the current user's Root store of this Wine prefix. Wine then accepts
// it for a URL naming "localhost" (it matches host names, not addresses).
#pragma once

#include <filesystem>

namespace kavrin::test {

// Adds the PEM certificate in pemFile to CurrentUser\Root (a certificate
// already there is replaced). Throws std::runtime_error when it cannot.
void TrustInCurrentUserRoot(const std::filesystem::path& pemFile);

}  // namespace kavrin::test

// Windows only: trusting a test certificate as a user who trusts it would,
// in the current user's Root store of this Wine prefix. Wine then accepts
// it for a URL naming "localhost" (it matches host names, not addresses).
#pragma once

#include <filesystem>

namespace kavrin::test {

// Adds the PEM certificate in pemFile to CurrentUser\Root; one already
// there is kept as it is, never taken out and put back, since tests in
// other processes may be checking a server against it at that moment.
// Throws std::runtime_error when it cannot.
void TrustInCurrentUserRoot(const std::filesystem::path& pemFile);

}  // namespace kavrin::test

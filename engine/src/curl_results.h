// libcurl's results as the engine's platform-free TransferResult.
#pragma once

#include <curl/curl.h>

#include "transfer_result.h"

namespace kavrin::engine {

TransferResult ClassifyCurlResult(CURLcode code);

}  // namespace kavrin::engine

// When the whole download would end at the speeds of the connections that
// carry it, for sizing the next request. Pure.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrin::engine {

// Seconds until bytesLeft are in at the sum of speeds (bytes per second);
// a speed of 0 is one not known yet (a request just armed) and counts as
// the mean of the known ones: counted as nothing, it made the end seem
// further off, and every request then reached for the bytes the end's
// balance needs. 0 when nothing is left or no speed is known.
double FinishSeconds(std::int64_t bytesLeft, const std::vector<double>& speeds);

}  // namespace kavrin::engine

// When the whole download would end at the speeds of the connections that
// carry it, and whether those speeds can tell, for sizing the next request:
// a connection may ask for what it gets through before then. Pure.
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

// Whether the speeds (0: not known yet) are steady enough to say what each
// connection gets through before the end: the fastest at most twice the
// slowest; fewer than two known say nothing against it. Under random loss
// new connections run 100 to 500 KB/s side by side and slow down later, so
// a fast one would ask for bytes it never gets to soon.
bool SpeedsAgree(const std::vector<double>& speeds);

}  // namespace kavrin::engine

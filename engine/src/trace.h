// Developer trace of what the engine decides, to stderr, when the
// environment variable KAVRIN_TRACE is set at XL_Init. Off otherwise.
#pragma once

namespace kavrin::engine {

void SetTraceEnabled(bool on);
bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavrin::engine

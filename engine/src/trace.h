// Developer trace of what the engine decides, to stderr, when the
// environment variable KAVRIN_TRACE is set at XL_Init. Off otherwise.
#pragma once

namespace kavrin::engine {

void SetTraceEnabled(bool on);
bool TraceEnabled();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Inside a catch: the text of the exception being handled, for the trace;
// valid while it is.
const char* WhatFailed() noexcept;

}  // namespace kavrin::engine

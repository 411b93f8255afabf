// Developer trace of what the engine decides, to stderr, when the
// environment variable KAVRIN_TRACE is set at XL_Init. Off otherwise.
#pragma once

namespace kavrin::engine {

void SetTraceEnabled(bool on);
bool TraceEnabled();
// mingw's printf checks know only the Windows C library's formats; the
// engine's runtime formats as the GNU one does.
#if defined(__MINGW32__) && !defined(__clang__)
#define KAVRIN_PRINTF_FORMAT gnu_printf
#else
#define KAVRIN_PRINTF_FORMAT printf
#endif
void Trace(const char* format, ...) __attribute__((format(KAVRIN_PRINTF_FORMAT, 1, 2)));
// Inside a catch: the text of the exception being handled, for the trace;
// valid while it is.
const char* WhatFailed() noexcept;

}  // namespace kavrin::engine

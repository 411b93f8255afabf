/*
 * Prints formatted lines to stderr while an atomic flag is on, and turns the exception being
 * handled into text.
 */
#include "trace.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <exception>

namespace kavrin::engine {

namespace {
std::atomic<bool> gTrace{false};
}

void SetTraceEnabled(bool on) {
  gTrace = on;
}
bool TraceEnabled() {
  return gTrace;
}

void Trace(const char* format, ...) {
  if (!gTrace)
    return;
  // vsnprintf cuts longer text to 1023 characters and still terminates it.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  // The stamp wraps every 100 seconds: 1234567 ms prints as 34567.
  std::fprintf(stderr, "[kavrin %lld] %s\n", static_cast<long long>(ms % 100000), line);
}

const char* WhatFailed() noexcept {
  try {
    // Rethrowing recovers the exception's type; with none being handled this would end the
    // process.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace kavrin::engine

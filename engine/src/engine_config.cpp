/*
 * Builds the engine's settings from their defaults, replacing a value only where its environment
 * variable is set and, for a number, well formed and positive; most numbers are also held within
 * limits. It also switches tracing on or off, a side effect beyond the returned settings.
 */
#include "engine_config.h"

#include "trace.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace kavrin::engine {

namespace {

bool ReadPositive(const char* name, long& out) {
  const char* v = std::getenv(name);
  if (v == nullptr)
    return false;
  long n = 0;
  auto [p, ec] = std::from_chars(v, v + std::strlen(v), n);
  // The whole text must be a positive number: 30s, 0 and a value too large for long are refused,
  // and out keeps what it had.
  if (ec != std::errc() || *p != '\0' || n <= 0)
    return false;
  out = n;
  return true;
}

}  // namespace

EngineConfig ConfigFromEnvironment() {
  EngineConfig c;
  long n = 0;
  if (ReadPositive("KAVRIN_STALL_SECONDS", n))
    c.stallSeconds = n;
  if (ReadPositive("KAVRIN_CONNECT_TIMEOUT_SECONDS", n))
    c.connectTimeoutSeconds = n;
  if (ReadPositive("KAVRIN_RETRY_BASE_MS", n)) {
    c.retry.base = std::chrono::milliseconds(n);
    // A base of 10 ms lowers the cap to 320 ms at most; a cap that is already smaller stays.
    c.retry.cap = std::min(c.retry.cap, c.retry.base * 32);
  }
  if (ReadPositive("KAVRIN_MAX_RETRIES", n))
    c.retry.maxFailures = static_cast<int>(n);
  if (ReadPositive("KAVRIN_CHECKPOINT_MS", n))
    c.checkpointInterval = std::chrono::milliseconds(n);
  if (ReadPositive("KAVRIN_MAX_CONNECTIONS", n))
    c.maxConnections = static_cast<int>(std::min(n, 16L));
  // Tuning knobs for benchmarks: receive buffer, write batch (KiB) and batches.
  if (ReadPositive("KAVRIN_RECEIVE_BUFFER_KB", n))
    c.receiveBufferSize = std::clamp(n, 16L, 512L) * 1024;
  if (ReadPositive("KAVRIN_BATCH_KB", n))
    c.batchSize = static_cast<std::size_t>(std::clamp(n, 64L, 8192L)) * 1024;
  if (ReadPositive("KAVRIN_BATCHES", n))
    c.maxBatches = static_cast<std::size_t>(std::clamp(n, 2L, 256L));
  if (const char* ca = std::getenv("KAVRIN_CA_BUNDLE"); ca != nullptr && *ca != '\0')
    c.caBundle = ca;
  if (const char* fault = std::getenv("KAVRIN_FAULT"); fault != nullptr)
    c.fault = std::make_shared<FaultSwitch>(fault);
  SetTraceEnabled(std::getenv("KAVRIN_TRACE") != nullptr);
  return c;
}

}  // namespace kavrin::engine

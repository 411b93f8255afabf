/*
 * Carries a signal from the handler to the event loop: OnSignal writes a byte to one end of a
 * socket pair, and a QSocketNotifier on the other end runs the callback as ordinary window-thread
 * code.
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <utility>

namespace kavrin {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
volatile sig_atomic_t gWriteFd = -1;

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const char byte = 1;
  if (gWriteFd >= 0) {
    [[maybe_unused]] const auto ignored = ::write(gWriteFd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
    // Without the pair no handler is installed, so the signals keep their previous actions.
    fds_[0] = fds_[1] = -1;
    return;
  }
  gWriteFd = fds_[1];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char buffer[16];
    // The socket does not block, so the loop ends once it is empty; signals that pile up cause one
    // callback.
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
    }
    if (onQuit_) {
      onQuit_();
    }
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) {
    ::sigaction(signal, &action, nullptr);
  }
}

QuitSignals::~QuitSignals() {
  // Default actions return before the descriptors close, so OnSignal cannot write to a closed or
  // reused one.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) {
    ::sigaction(signal, &action, nullptr);
  }
  gWriteFd = -1;
  notifier_.reset();
  for (const int fd : fds_) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

}  // namespace kavrin

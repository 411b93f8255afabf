/*
 * Forwards a QTimer's timeout as tick and touches the timer only when the period changes.
 */
#include "app/period_timer.h"

namespace kavrin {

PeriodTimer::PeriodTimer(const QString& name, QObject* parent) : QObject(parent) {
  setObjectName(name);
  connect(&timer_, &QTimer::timeout, this, &PeriodTimer::tick);
}

void PeriodTimer::SetPeriod(int milliseconds) {
  const int period = milliseconds < 0 ? 0 : milliseconds;
  // Starting again would push back the next tick, so frequent calls with one period could hold it
  // off forever.
  if (period == period_) {
    return;
  }
  period_ = period;
  if (period == 0) {
    timer_.stop();
  } else {
    timer_.start(period);
  }
}

}  // namespace kavrin

#include "app/period_timer.h"

#include "app_common/period_change.h"

namespace kavrin {

PeriodTimer::PeriodTimer(const QString& name, QObject* parent) : QObject(parent) {
  setObjectName(name);
  connect(&timer_, &QTimer::timeout, this, &PeriodTimer::tick);
}

void PeriodTimer::SetPeriod(int milliseconds) {
  const PeriodChange change = DecidePeriodChange(period_, milliseconds);
  period_ = change.period;
  if (change.action == PeriodChange::Action::kStop) {
    timer_.stop();
  } else if (change.action == PeriodChange::Action::kStart) {
    timer_.start(change.period);
  }
}

}  // namespace kavrin

#include "app_common/period_change.h"

namespace kavrin {

PeriodChange DecidePeriodChange(int current, int requested) {
  const int period = requested < 0 ? 0 : requested;
  if (period == current) {
    return {PeriodChange::Action::kNothing, period};
  }
  return {period == 0 ? PeriodChange::Action::kStop : PeriodChange::Action::kStart, period};
}

}  // namespace kavrin

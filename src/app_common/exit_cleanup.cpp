#include "app_common/exit_cleanup.h"

#include <utility>

namespace kavrin {

void ExitCleanup::Run() {
  if (done_) {
    return;
  }
  done_ = true;
  // Swapping with empty records frees the texts' storage, not just their length.
  ProgramRecords released;
  std::swap(records_, released);
}

}  // namespace kavrin

// The end of the run for the program-wide records: released once, either
// when the owner goes out of scope at the normal end or earlier through
// Run() when the program is ended at once. Not run after a fatal engine load
// error, which leaves the process without unwinding.
#pragma once

#include "download/program_records.h"

namespace kavrin {

class ExitCleanup {
 public:
  explicit ExitCleanup(ProgramRecords& records) : records_(records) {}
  ~ExitCleanup() { Run(); }
  ExitCleanup(const ExitCleanup&) = delete;
  ExitCleanup& operator=(const ExitCleanup&) = delete;

  // Releases pickerInitialFolder, lastResolvedText and TaskRequest's texts;
  // later calls do nothing.
  void Run();
  bool done() const { return done_; }

 private:
  ProgramRecords& records_;
  bool done_ = false;
};

}  // namespace kavrin

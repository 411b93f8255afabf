// Which task of this engine holds which partial file. A task claims the
// partial file of its target before using it; a second task for the same
// file gets it only when the holder agrees to hand it over (the holder is
// paused or failed), so no task reaches into another's state and a file
// never has two writers in one engine. Across processes the lock on the
// file does the same. Thread-safe: the name searches claim from threads of
// their own; asking a holder (its yield) happens on the transfer loop's
// thread only, since the holder's state lives there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "control_record.h"

namespace kavrin::engine {

class PartFile;

// What a holder hands to the task that takes its file over: the open (and
// locked) file and what it knows about the remote file.
struct PartHandover {
  std::shared_ptr<PartFile> file;
  ControlRecord record;
};

class PartClaims {
 public:
  // Called on the holder when another task asks for its file, with the
  // asker's link (empty: any link will do): nullopt when it is busy with
  // the file (running, finishing) or downloads another link; else it lets
  // go of the file and hands it over.
  using Yield = std::function<std::optional<PartHandover>(const std::string& link)>;

  struct Taken {
    bool free = false;                     // nobody held the file
    std::optional<PartHandover> handover;  // a holder let go of it
    // A free file still open here for the writer's queued jobs of its last
    // holder: it carries the lock, so it is to be reused, not reopened.
    std::shared_ptr<PartFile> lingering;
  };

  // Claims key for owner, who downloads link. nullopt when another owner
  // keeps it. yield is what owner answers when asked for the file later.
  // Loop thread: it may ask the holder.
  std::optional<Taken> Claim(const std::string& key, std::uint32_t owner, const std::string& link,
                             Yield yield);
  // The same, but a held key is never asked for: nullopt while another
  // owner holds it. Any thread.
  std::optional<Taken> ClaimFree(const std::string& key, std::uint32_t owner, Yield yield);
  // Gives key up, when owner holds it; file is what owner had open.
  void Release(const std::string& key, std::uint32_t owner, std::weak_ptr<PartFile> file = {});
  std::optional<std::uint32_t> Holder(const std::string& key) const;

 private:
  struct Entry {
    std::uint32_t owner = 0;  // 0: free, only lingering
    Yield yield;
    std::weak_ptr<PartFile> lingering;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace kavrin::engine

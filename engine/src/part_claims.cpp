#include "part_claims.h"

namespace kavrin::engine {

std::optional<PartClaims::Taken> PartClaims::ClaimFree(const std::string& key, std::uint32_t owner,
                                                       Yield yield) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(key, Entry{owner, std::move(yield), {}});
    return Taken{true, std::nullopt, nullptr};
  }
  if (it->second.owner != 0 && it->second.owner != owner)
    return std::nullopt;
  std::shared_ptr<PartFile> lingering = it->second.lingering.lock();
  it->second = Entry{owner, std::move(yield), {}};
  return Taken{true, std::nullopt, std::move(lingering)};
}

std::optional<PartClaims::Taken> PartClaims::Claim(const std::string& key, std::uint32_t owner,
                                                   const std::string& link, Yield yield) {
  if (auto taken = ClaimFree(key, owner, yield))
    return taken;
  Yield ask;
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end())
      ask = it->second.yield;
  }
  // Asked without the lock: the holder's answer may release its own entry.
  // Only this thread moves a held entry, so it is still the holder's.
  std::optional<PartHandover> handover = ask ? ask(link) : std::nullopt;
  if (!handover)
    return std::nullopt;
  std::lock_guard lock(mutex_);
  entries_[key] = Entry{owner, std::move(yield), {}};
  return Taken{false, std::move(handover), nullptr};
}

void PartClaims::Release(const std::string& key, std::uint32_t owner,
                         std::weak_ptr<PartFile> file) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.owner != owner)
    return;
  if (file.expired()) {
    entries_.erase(it);
  } else {
    it->second = Entry{0, {}, std::move(file)};
  }
  // Forget files whose last jobs are done.
  std::erase_if(entries_,
                [](const auto& e) { return e.second.owner == 0 && e.second.lingering.expired(); });
}

std::optional<std::uint32_t> PartClaims::Holder(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.owner == 0)
    return std::nullopt;
  return it->second.owner;
}

}  // namespace kavrin::engine

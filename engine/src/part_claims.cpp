/*
 * Keeps an entry for a key that is either held by an owner or free (owner 0) with a weak pointer
 * to a file still open; an absent key is free as well. Claim takes a free key at once and
 * otherwise asks the holder through its stored yield. Release frees the key again.
 */
#include "part_claims.h"

namespace kavrin::engine {

std::optional<PartClaims::Taken> PartClaims::Claim(const std::string& key, std::uint32_t owner,
                                                   const std::string& link, Yield yield) {
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    entries_.emplace(key, Entry{owner, std::move(yield), {}});
    return Taken{true, std::nullopt, nullptr};
  }
  if (it->second.owner == 0 || it->second.owner == owner) {
    std::shared_ptr<PartFile> lingering = it->second.lingering.lock();
    it->second = Entry{owner, std::move(yield), {}};
    return Taken{true, std::nullopt, std::move(lingering)};
  }
  // Copy first: the holder's answer may release its own entry.
  Yield ask = it->second.yield;
  std::optional<PartHandover> handover = ask ? ask(link) : std::nullopt;
  if (!handover)
    return std::nullopt;
  // The key is looked up anew: ask may have called Release and erased the entry that the iterator
  // points to.
  entries_[key] = Entry{owner, std::move(yield), {}};
  return Taken{false, std::move(handover), nullptr};
}

void PartClaims::Release(const std::string& key, std::uint32_t owner,
                         std::weak_ptr<PartFile> file) {
  auto it = entries_.find(key);
  // After a handover the entry bears the new owner, so a late Release from the old one changes
  // nothing.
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
  auto it = entries_.find(key);
  if (it == entries_.end() || it->second.owner == 0)
    return std::nullopt;
  return it->second.owner;
}

}  // namespace kavrin::engine

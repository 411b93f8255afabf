// The save folder, held open as a directory descriptor. Every entry the
// engine creates, opens, renames or removes there goes through it by name,
// never following a symlink: a link or any non-regular file where one of
// ours should be is someone else's and stays untouched. The folder itself
// (and the folders above it) may be symlinks; only entries inside it are
// never followed. Functions return 0 or an errno; nothing throws.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavrin::engine {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

enum class EntryKind { Missing, Regular, Foreign };

class SaveFolder {
 public:
  // Creates the folder with its parents when missing. errno on failure.
  static int Open(const std::filesystem::path& path, std::optional<SaveFolder>& out);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // Foreign: a symlink or anything but a regular file. An entry that cannot
  // be looked at counts as foreign too, so it is never ours to touch.
  EntryKind Kind(const std::string& name) const;
  // Opens an existing regular file read-write.
  int OpenRegular(const std::string& name, UniqueFd& out) const;
  // Creates a new file (never an existing name) with the given mode.
  int CreateNew(const std::string& name, unsigned mode, UniqueFd& out) const;
  // Removes name when it is a regular file; a missing name is fine.
  int RemoveRegular(const std::string& name) const;
  // Moves from to a name that must not exist yet.
  int RenameNoReplace(const std::string& from, const std::string& to) const;
  // Moves from to name, replacing a regular file there (never a link).
  int RenameReplacingRegular(const std::string& from, const std::string& to) const;
  // The whole content of a small regular file; nullopt when missing,
  // foreign, unreadable or larger than limit.
  std::optional<std::string> ReadSmall(const std::string& name, std::size_t limit) const;
  // Writes text to name through tempName, fsync, rename and a sync of the
  // folder, so a crash leaves either the old content or the new one.
  int ReplaceContent(const std::string& name, const std::string& tempName, const std::string& text,
                     unsigned mode) const;

 private:
  SaveFolder(std::filesystem::path path, UniqueFd fd)
      : path_(std::move(path)), fd_(std::move(fd)) {}

  std::filesystem::path path_;
  UniqueFd fd_;
};

// Takes an exclusive lock on the whole open file, owned by this descriptor
// (an OFD lock: it conflicts across processes and across descriptors within
// one process, and goes away with the descriptor, also on a crash). EAGAIN
// when another holder has it.
int LockExclusive(int fd);

// pwrite of all of data at offset; errno on failure.
int WriteAll(int fd, const char* data, std::size_t size, std::int64_t offset);

}  // namespace kavrin::engine

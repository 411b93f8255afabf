// The save folder, held open (a directory descriptor; on Windows a folder
// handle that keeps it from being moved). Every entry the engine creates,
// opens, renames or removes there goes through it by name, never following
// a link: a symlink, junction or any non-regular file where one of ours
// should be is someone else's and stays untouched. The folder itself (and
// the folders above it) may be links; only entries inside it are never
// followed. Names are UTF-8 and name one entry. Functions return 0 or an
// errno; nothing throws. This is the engine's file layer: its twins are
// save_folder_posix.cpp and save_folder_win.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::engine {

// An open file, owned, with the calls the engine makes on it. Each returns
// 0 or an errno value (a platform without errno maps its errors onto those).
class OpenFile {
 public:
  // A descriptor, or on Windows a HANDLE; -1 is none on both.
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  OpenFile() = default;
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : handle_(other.release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  bool valid() const { return handle_ != kNone; }
  // All of data at offset.
  int WriteAt(const char* data, std::size_t size, std::int64_t offset) const;
  // What is written is on the disk (the data; the file's times may lag).
  int Sync() const;
  int Truncate(std::int64_t size) const;
  // Blocks for size bytes are taken now, the size unchanged; a file system
  // that cannot does nothing, but a full disk says so.
  int Reserve(std::int64_t size) const;
  int Size(std::int64_t& out) const;
  // An exclusive lock on the whole file, owned by this open file (it
  // conflicts across processes and across open files within one process,
  // and goes away with it, also on a crash). EAGAIN when another has it.
  int LockExclusive() const;
  // Another OpenFile on the same open file, sharing its lock.
  int Duplicate(OpenFile& out) const;

 private:
  friend class SaveFolder;
  explicit OpenFile(Native handle) : handle_(handle) {}
  Native release();
  // The platform's close of a handle that is not kNone.
  static void Close(Native handle) noexcept;
  Native handle_ = kNone;
};

enum class EntryKind { Missing, Regular, Foreign };

// name can be one entry of a save folder on this platform (no separator,
// nor on Windows a stream, device or character Windows refuses in names).
bool IsEntryName(const std::string& name);

// The engine's UTF-8 texts as paths and back; on Windows a plain std::string
// would be read in the system's code page.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class SaveFolder {
 public:
  // Creates the folder with its parents when missing. errno on failure.
  static int Open(const std::filesystem::path& path, std::optional<SaveFolder>& out);

  // As given; on Windows its full \\?\ form.
  const std::filesystem::path& path() const { return path_; }

  // Foreign: a symlink or anything but a regular file. An entry that cannot
  // be looked at counts as foreign too, so it is never ours to touch.
  EntryKind Kind(const std::string& name) const;
  // Opens an existing regular file read-write.
  int OpenRegular(const std::string& name, OpenFile& out) const;
  // Creates a new file (never an existing name) with the given mode.
  int CreateNew(const std::string& name, unsigned mode, OpenFile& out) const;
  // name (not followed) is still the very file that file has open.
  bool Leads(const std::string& name, const OpenFile& file) const;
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
  SaveFolder(std::filesystem::path path, OpenFile folder)
      : path_(std::move(path)), folder_(std::move(folder)) {}
  int fd() const { return static_cast<int>(folder_.handle_); }

  std::filesystem::path path_;
  OpenFile folder_;
};

}  // namespace kavrin::engine

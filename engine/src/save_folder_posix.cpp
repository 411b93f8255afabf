/*
 * Reaches the entries of one folder through the descriptor that SaveFolder::Open obtains, so
 * entries are named relative to that folder and not by full path. Symbolic links among them are
 * not followed. Functions returning int give 0 or an errno value, and an out parameter is written
 * on success alone. Whole files are replaced by writing a temporary entry, flushing it and
 * renaming it over the old one, which keeps the old content in place until then.
 */
#include "save_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kavrin::engine {

// The explicit length 2 keeps the NUL in the set. Without it the view would end after "/", and a
// name holding a NUL would later be cut short by c_str().
bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

void OpenFile::Close(Native handle) noexcept {
  ::close(static_cast<int>(handle));
}

// Loops because pwrite may take fewer bytes than asked: of 100 bytes at offset 0, a first call
// taking 60 leaves 40 for offset 60.
int OpenFile::WriteAt(const char* data, std::size_t size, std::int64_t offset) const {
  while (size > 0) {
    ssize_t n = ::pwrite(handle_, data, size, offset);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    // No progress and no errno: trying again could loop for ever.
    if (n == 0)
      return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

int OpenFile::Sync() const {
  return ::fdatasync(handle_) == 0 ? 0 : errno;
}

int OpenFile::Truncate(std::int64_t size) const {
  return ::ftruncate(handle_, size) == 0 ? 0 : errno;
}

int OpenFile::Reserve(std::int64_t size) const {
  if (::fallocate(handle_, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
    return 0;
  // Just a full disk or quota counts as failure. A file system that cannot preallocate gives 0
  // too, so 0 does not promise the space.
  return errno == ENOSPC || errno == EDQUOT ? errno : 0;
}

int OpenFile::Size(std::int64_t& out) const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0)
    return errno;
  out = st.st_size;
  return 0;
}

int OpenFile::LockExclusive() const {
  // Zeroed start and length cover the whole file however far it grows, and open file description
  // locks need l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(handle_, F_OFD_SETLK, &lock) == 0)
    return 0;
  return errno == EACCES ? EAGAIN : errno;
}

int OpenFile::Duplicate(OpenFile& out) const {
  // A duplicate shares the open file description, and with it the lock.
  const int fd = ::fcntl(handle_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0)
    return errno;
  out = OpenFile(fd);
  return 0;
}

int SaveFolder::Open(const std::filesystem::path& path, std::optional<SaveFolder>& out) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec)
    return ec.value();
  // The folder itself may be a link (a download folder on another disk).
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  out = SaveFolder(path, OpenFile(fd));
  return 0;
}

EntryKind SaveFolder::Kind(const std::string& name) const {
  struct stat st {};
  // A link is Foreign even if its target is a regular file. So is an entry that cannot be
  // examined: only ENOENT may pass for a free name.
  if (::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? EntryKind::Missing : EntryKind::Foreign;
  return S_ISREG(st.st_mode) ? EntryKind::Regular : EntryKind::Foreign;
}

int SaveFolder::OpenRegular(const std::string& name, OpenFile& out) const {
  // O_NONBLOCK: a FIFO planted under our name must not hang the open.
  OpenFile fd(::openat(this->fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid())
    return errno == ELOOP ? EEXIST : errno;
  struct stat st {};
  // Asked of the open descriptor, so swapping the entry afterwards cannot change the answer.
  if (::fstat(fd.handle_, &st) != 0)
    return errno;
  if (!S_ISREG(st.st_mode))
    return EEXIST;
  int flags = ::fcntl(fd.handle_, F_GETFL);
  if (flags < 0 || ::fcntl(fd.handle_, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return errno;
  out = std::move(fd);
  return 0;
}

int SaveFolder::CreateNew(const std::string& name, unsigned mode, OpenFile& out) const {
  // O_EXCL gives EEXIST for any existing entry, a dangling link included. The umask may take bits
  // off mode.
  int fd = ::openat(this->fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode));
  if (fd < 0)
    return errno;
  out = OpenFile(fd);
  return 0;
}

bool SaveFolder::Leads(const std::string& name, const OpenFile& file) const {
  struct stat entry {};
  struct stat open {};
  // Inode numbers are unique within one device, so both must match. A missing entry gives false.
  return ::fstatat(fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(file.handle_, &open) == 0 && entry.st_ino == open.st_ino &&
         entry.st_dev == open.st_dev;
}

int SaveFolder::RemoveRegular(const std::string& name) const {
  switch (Kind(name)) {
    case EntryKind::Missing:
      return 0;
    case EntryKind::Foreign:
      return EEXIST;
    case EntryKind::Regular:
      break;
  }
  if (::unlinkat(fd(), name.c_str(), 0) != 0 && errno != ENOENT)
    return errno;
  return 0;
}

int SaveFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
  if (::renameat2(fd(), from.c_str(), fd(), to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  // File systems without RENAME_NOREPLACE: link fails on an existing name too.
  if (::linkat(fd(), from.c_str(), fd(), to.c_str(), 0) != 0)
    return errno;
  ::unlinkat(fd(), from.c_str(), 0);
  return 0;
}

int SaveFolder::RenameReplacingRegular(const std::string& from, const std::string& to) const {
  if (Kind(to) == EntryKind::Foreign)
    return EEXIST;
  if (::renameat(fd(), from.c_str(), fd(), to.c_str()) != 0)
    return errno;
  return 0;
}

// A size equal to limit is accepted, and an empty file gives an empty string, not nullopt.
std::optional<std::string> SaveFolder::ReadSmall(const std::string& name, std::size_t limit) const {
  OpenFile fd(::openat(this->fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.handle_, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > limit) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n =
        ::pread(fd.handle_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    // Zero means the file shrank after its size was taken; a partial text is not returned.
    if (n <= 0)
      return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return text;
}

int SaveFolder::ReplaceContent(const std::string& name, const std::string& tempName,
                               const std::string& text, unsigned mode) const {
  if (Kind(name) == EntryKind::Foreign)
    return EEXIST;
  OpenFile fd;
  int err = CreateNew(tempName, mode, fd);
  if (err == EEXIST && RemoveRegular(tempName) == 0)
    err = CreateNew(tempName, mode, fd);  // left behind by a crash
  if (err != 0)
    return err;
  err = fd.WriteAt(text.data(), text.size(), 0);
  // Must come before the rename: otherwise a crash could leave the name leading to content that
  // had not reached the disk.
  if (err == 0 && ::fsync(fd.handle_) != 0)
    err = errno;
  if (err == 0 && ::renameat(this->fd(), tempName.c_str(), this->fd(), name.c_str()) != 0)
    err = errno;
  if (err != 0) {
    ::unlinkat(this->fd(), tempName.c_str(), 0);
    return err;
  }
  // The rename itself must survive a crash too.
  ::fsync(this->fd());
  return 0;
}

}  // namespace kavrin::engine

// The Win32 twin of the file layer. Entries are reached by the folder's
// full path with the \\?\ prefix (long paths, and no name rewritten as a
// device), opened with FILE_FLAG_OPEN_REPARSE_POINT and checked by handle,
// so a symbolic link or junction planted in the folder is never followed.
// Every handle shares reading, writing and deleting, so a file stays
// renameable while it is open; the one-writer lock is a byte-range lock
// past any data, which conflicts between handles as the POSIX lock does.
#include "save_folder.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "utf.h"
#include "win_errors.h"

namespace kavrin::engine {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The lock's byte: far past any file, so it never blocks reading or writing.
constexpr DWORD kLockHigh = 0x7FFFFFFF;
constexpr DWORD kLockLow = 0xFFFFFFF0;
// FileDispositionInfoEx (Windows 10 and later), which mingw's headers name
// only for newer targets than ours.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

HANDLE H(OpenFile::Native n) {
  return reinterpret_cast<HANDLE>(n);
}

int LastErrno() {
  return ErrnoForWinError(GetLastError());
}

// One entry of the folder: no separators, no stream or device syntax.
bool IsWideEntryName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..")
    return false;
  for (wchar_t c : name) {
    if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
      return false;
  }
  return true;
}

// The entry's full path, or an errno.
int EntryPath(const std::wstring& folder, const std::string& name, std::wstring& out) {
  const auto utf16 = Utf8ToUtf16(name);
  if (!utf16)
    return EILSEQ;
  const std::wstring wide(utf16->begin(), utf16->end());
  if (!IsWideEntryName(wide))
    return EINVAL;
  out = folder.ends_with(L'\\') ? folder + wide : folder + L"\\" + wide;
  return 0;
}

// Opened as itself, never through a link.
HANDLE OpenEntry(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

bool IsRegular(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info))
    return false;
  return (info.dwFileAttributes &
          (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// "\\?\C:\dir" or "\\?\UNC\server\share\dir" for a folder path.
std::wstring LongForm(const std::filesystem::path& path) {
  std::wstring in = path.native();
  DWORD n = GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return {};
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(in.c_str(), n, full.data(), nullptr);
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/'))
    full.pop_back();
  if (full.starts_with(L"\\\\?\\"))
    return full;
  if (full.starts_with(L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Creates each missing folder of a long form, as create_directories would,
// with no limit on the length. A folder above that cannot be created (a
// share's root, a folder not ours) is fine as long as the last one exists.
int MakeFolders(const std::wstring& full) {
  // Past the root: "\\?\C:\" or "\\?\UNC\server\share\".
  std::size_t at = full.starts_with(L"\\\\?\\UNC\\") ? full.find(L'\\', full.find(L'\\', 8) + 1)
                                                     : full.find(L'\\', 4);
  DWORD failed = ERROR_SUCCESS;
  while (at != std::wstring::npos && at + 1 < full.size()) {
    at = full.find(L'\\', at + 1);
    const std::wstring folder = full.substr(0, at);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      failed = GetLastError();
  }
  const DWORD attributes = GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return ENOTDIR;
  return ErrnoForWinError(failed != ERROR_SUCCESS ? failed : GetLastError());
}

}  // namespace

bool IsEntryName(const std::string& name) {
  const auto utf16 = Utf8ToUtf16(name);
  return utf16 && IsWideEntryName(std::wstring(utf16->begin(), utf16->end()));
}

void OpenFile::Close(Native handle) noexcept {
  CloseHandle(H(handle));
}

int OpenFile::WriteAt(const char* data, std::size_t size, std::int64_t offset) const {
  if (offset < 0)
    return EINVAL;  // as pwrite says; to WriteFile all ones means "append"
  while (size > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(H(handle_), data, chunk, &n, &at))
      return LastErrno();
    if (n == 0)
      return EIO;
    data += n;
    size -= n;
    offset += n;
  }
  return 0;
}

int OpenFile::Sync() const {
  return FlushFileBuffers(H(handle_)) ? 0 : LastErrno();
}

int OpenFile::Truncate(std::int64_t size) const {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = size;
  return SetFileInformationByHandle(H(handle_), FileEndOfFileInfo, &end, sizeof end) ? 0
                                                                                     : LastErrno();
}

int OpenFile::Reserve(std::int64_t size) const {
  FILE_ALLOCATION_INFO alloc{};
  alloc.AllocationSize.QuadPart = size;
  if (SetFileInformationByHandle(H(handle_), FileAllocationInfo, &alloc, sizeof alloc))
    return 0;
  const int err = LastErrno();
  return err == ENOSPC ? err : 0;
}

int OpenFile::Size(std::int64_t& out) const {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(H(handle_), &n))
    return LastErrno();
  out = n.QuadPart;
  return 0;
}

int OpenFile::LockExclusive() const {
  OVERLAPPED at{};
  at.Offset = kLockLow;
  at.OffsetHigh = kLockHigh;
  if (LockFileEx(H(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return 0;
  const DWORD e = GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? EAGAIN : ErrnoForWinError(e);
}

int OpenFile::Duplicate(OpenFile& out) const {
  // One file object behind both handles, and with it the lock.
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, H(handle_), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return LastErrno();
  out = OpenFile(reinterpret_cast<Native>(copy));
  return 0;
}

int SaveFolder::Open(const std::filesystem::path& path, std::optional<SaveFolder>& out) {
  const std::wstring full = LongForm(path);
  if (full.empty())
    return LastErrno();
  if (int err = MakeFolders(full); err != 0)
    return err;
  // The folder itself may be a link; held open, it cannot be moved away
  // under the engine.
  HANDLE h = CreateFileW(full.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return LastErrno();
  out = SaveFolder(full, OpenFile(reinterpret_cast<OpenFile::Native>(h)));
  return 0;
}

EntryKind SaveFolder::Kind(const std::string& name) const {
  std::wstring path;
  if (EntryPath(path_.native(), name, path) != 0)
    return EntryKind::Foreign;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EntryKind::Missing
                                                                  : EntryKind::Foreign;
  }
  OpenFile probe(reinterpret_cast<OpenFile::Native>(
      OpenEntry(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS)));
  return probe.valid() && IsRegular(H(probe.handle_)) ? EntryKind::Regular : EntryKind::Foreign;
}

int SaveFolder::OpenRegular(const std::string& name, OpenFile& out) const {
  std::wstring path;
  if (int err = EntryPath(path_.native(), name, path); err != 0)
    return err;
  OpenFile file(reinterpret_cast<OpenFile::Native>(
      OpenEntry(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS)));
  if (!file.valid())
    return LastErrno();
  if (!IsRegular(H(file.handle_)))
    return EEXIST;
  out = std::move(file);
  return 0;
}

int SaveFolder::CreateNew(const std::string& name, unsigned, OpenFile& out) const {
  // The mode has no Win32 meaning: a new file takes the folder's access list.
  std::wstring path;
  if (int err = EntryPath(path_.native(), name, path); err != 0)
    return err;
  OpenFile file(reinterpret_cast<OpenFile::Native>(
      OpenEntry(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW)));
  if (!file.valid())
    return LastErrno();
  out = std::move(file);
  return 0;
}

bool SaveFolder::Leads(const std::string& name, const OpenFile& file) const {
  std::wstring path;
  if (EntryPath(path_.native(), name, path) != 0)
    return false;
  OpenFile entry(reinterpret_cast<OpenFile::Native>(
      OpenEntry(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS)));
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  if (!entry.valid() || !GetFileInformationByHandle(H(entry.handle_), &a) ||
      !GetFileInformationByHandle(H(file.handle_), &b)) {
    return false;
  }
  // Wine reports volume 0 for a handle whose file was renamed; both are in
  // this folder, so the file index decides then.
  const bool sameVolume = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber ||
                          a.dwVolumeSerialNumber == 0 || b.dwVolumeSerialNumber == 0;
  return sameVolume && a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

int SaveFolder::RemoveRegular(const std::string& name) const {
  std::wstring path;
  if (int err = EntryPath(path_.native(), name, path); err != 0)
    return err;
  // Checked and deleted through one handle: nothing can be swapped in between.
  OpenFile entry(reinterpret_cast<OpenFile::Native>(OpenEntry(path, DELETE, OPEN_EXISTING)));
  if (!entry.valid()) {
    const int err = LastErrno();
    return err == ENOENT ? 0 : err;
  }
  if (!IsRegular(H(entry.handle_)))
    return EEXIST;
  // POSIX semantics take the name away now, though the file may be open
  // (Windows 10 and later); elsewhere it goes when its last handle closes.
  FILE_DISPOSITION_INFO_EX now{};
  now.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  if (SetFileInformationByHandle(H(entry.handle_), kDispositionInfoEx, &now, sizeof now))
    return 0;
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  return SetFileInformationByHandle(H(entry.handle_), FileDispositionInfo, &gone, sizeof gone)
             ? 0
             : LastErrno();
}

int SaveFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
  std::wstring a, b;
  if (int err = EntryPath(path_.native(), from, a); err != 0)
    return err;
  if (int err = EntryPath(path_.native(), to, b); err != 0)
    return err;
  return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : LastErrno();
}

int SaveFolder::RenameReplacingRegular(const std::string& from, const std::string& to) const {
  if (Kind(to) == EntryKind::Foreign)
    return EEXIST;
  std::wstring a, b;
  if (int err = EntryPath(path_.native(), from, a); err != 0)
    return err;
  if (int err = EntryPath(path_.native(), to, b); err != 0)
    return err;
  return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : LastErrno();
}

std::optional<std::string> SaveFolder::ReadSmall(const std::string& name, std::size_t limit) const {
  std::wstring path;
  if (EntryPath(path_.native(), name, path) != 0)
    return std::nullopt;
  OpenFile file(reinterpret_cast<OpenFile::Native>(OpenEntry(path, GENERIC_READ, OPEN_EXISTING)));
  std::int64_t size = 0;
  if (!file.valid() || !IsRegular(H(file.handle_)) || file.Size(size) != 0 ||
      static_cast<std::uint64_t>(size) > limit) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
    if (!ReadFile(H(file.handle_), text.data() + done, want, &n, nullptr) || n == 0)
      return std::nullopt;
    done += n;
  }
  return text;
}

int SaveFolder::ReplaceContent(const std::string& name, const std::string& tempName,
                               const std::string& text, unsigned mode) const {
  if (Kind(name) == EntryKind::Foreign)
    return EEXIST;
  int err = 0;
  {
    OpenFile file;
    err = CreateNew(tempName, mode, file);
    if (err == EEXIST && RemoveRegular(tempName) == 0)
      err = CreateNew(tempName, mode, file);  // left behind by a crash
    if (err != 0)
      return err;
    err = file.WriteAt(text.data(), text.size(), 0);
    if (err == 0)
      err = file.Sync();
  }
  if (err == 0)
    err = RenameReplacingRegular(tempName, name);
  if (err != 0)
    RemoveRegular(tempName);
  return err;
}

}  // namespace kavrin::engine

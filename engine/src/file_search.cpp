#include "file_search.h"

#include <cerrno>
#include <filesystem>

#include "file_naming.h"
#include "file_writer.h"
#include "save_folder.h"
#include "xldl_blocks.h"

namespace kavrin::engine {

namespace {

struct Place {
  std::shared_ptr<const SaveFolder> folder;
  std::filesystem::path absolute;
  std::string name;  // sanitized
};

// What is on disk under cand: opens its partial file into out.file when it
// is ours to use. An errno that ends the search, else 0.
int LookAt(const Place& place, const std::string& cand, const FileTarget& target,
           const PartClaims::Taken& taken, FoundFile& out) {
  const SaveFolder& folder = *place.folder;
  const std::string partName = SideName(cand, kPartSuffix);
  const std::string ctlName = SideName(cand, kControlSuffix);
  if (folder.Kind(partName) == EntryKind::Foreign || folder.Kind(ctlName) == EntryKind::Foreign ||
      folder.Kind(SideName(cand, kControlTempSuffix)) == EntryKind::Foreign) {
    return 0;  // a link or something else planted where our files go: never followed
  }
  if (folder.Kind(partName) == EntryKind::Regular) {
    // EAGAIN: another process is writing it.
    const int err = taken.lingering && !taken.lingering->retired()
                        ? ReopenPartFile(*taken.lingering, out.file)
                        : OpenPartFile(place.folder, cand, false, out.file);
    if (err != 0)
      return 0;
    auto rec = ParseControlRecord(folder.ReadSmall(ctlName, 64 * 1024).value_or(""));
    if (rec && rec->link != target.link && !target.overwrite)
      out.file.reset();  // another download's partial file
    else if (rec && rec->link == target.link)
      out.record = std::move(rec);
    // Without a usable record the file restarts in place.
    if (out.file && out.file->file().Size(out.onDisk) != 0)
      out.onDisk = 0;
    return 0;
  }
  const EntryKind existing = folder.Kind(cand);
  if (existing == EntryKind::Missing || (target.overwrite && existing == EntryKind::Regular)) {
    // A record without its partial file continues nothing.
    folder.RemoveRegular(ctlName);
    const int err = OpenPartFile(place.folder, cand, true, out.file);
    if (err != 0 && err != EEXIST && err != EAGAIN)
      return err;
  }
  return 0;
}

// One candidate name; true when the search ends with it.
bool Try(const Place& place, int index, const FileSearch& search, PartClaims& claims,
         FoundFile& out) {
  const std::string cand = CandidateName(place.name, index);
  const std::string key =
      Utf8Text((place.absolute / Utf8Path(SideName(cand, kPartSuffix))).lexically_normal());
  auto taken = claims.ClaimFree(key, search.taskId, search.yield);
  if (!taken) {
    out.heldIndex = index;  // the loop asks its holder
    out.key = key;
    return true;
  }
  if (int err = LookAt(place, cand, search.target, *taken, out); err != 0) {
    out.code = ErrorCodeForErrno(err);
  } else if (out.file) {
    out.key = key;
    return true;
  }
  claims.Release(key, search.taskId, taken->lingering);
  out.record.reset();
  return out.code != 0;
}

}  // namespace

FoundFile SearchFile(const FileSearch& search, PartClaims& claims, const EngineConfig& config) {
  FoundFile out;
  out.taskId = search.taskId;
  const FileTarget& target = search.target;
  const std::filesystem::path path = Utf8Path(target.folder.empty() ? "." : target.folder);
  if (config.beforeFolder)
    config.beforeFolder(path);
  config.fault->ThrowIfFires("search");
  std::optional<SaveFolder> opened;
  if (int err = SaveFolder::Open(path, opened); err != 0) {
    out.code = ErrorCodeForErrno(err);
    return out;
  }
  Place place{std::make_shared<const SaveFolder>(std::move(*opened)),
              {},
              SanitizeFileName(target.fileName)};
  if (place.name.empty())
    place.name = DefaultNameFromUrl(target.url);
  if (place.name.size() > kNameMax || !IsEntryName(place.name)) {
    out.code = XL_ERROR_BAD_NAME;
    return out;
  }
  std::error_code ec;
  place.absolute = std::filesystem::absolute(path, ec);
  for (int i = search.firstIndex; i < kMaxCandidates; ++i) {
    if (Try(place, i, search, claims, out))
      return out;
  }
  out.code = XL_ERROR_PERMISSION;
  return out;
}

}  // namespace kavrin::engine

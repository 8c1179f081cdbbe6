/*
 * Lists, inspects and creates folders on Linux; an empty path stands for "/" throughout.
 * FolderListing keeps an open directory stream and its current entry in a hidden State, and Next
 * must have returned true before Kind or Remove use that entry. ResolvedOnceCreated maps a path
 * whose levels are partly missing to the real path it will have once they exist. PathOnceCreated
 * returns that path, and FolderWithin compares it with another folder by device and inode.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace imbrix {

// The entry points into the stream's own memory and is replaced by the next readdir.
struct FolderListing::State {
  DIR* directory = nullptr;
  const dirent* entry = nullptr;
};

FolderListing::FolderListing(const std::string& folder) : state_(std::make_unique<State>()) {
  state_->directory = opendir(folder.empty() ? "/" : folder.c_str());
  // The error is kept, and Next then returns false at once.
  if (state_->directory == nullptr) error_ = errno;
}

FolderListing::~FolderListing() {
  if (state_->directory != nullptr) closedir(state_->directory);
}

bool FolderListing::Next() {
  if (state_->directory == nullptr) return false;
  for (;;) {
    state_->entry = readdir(state_->directory);
    if (state_->entry == nullptr) return false;
    name_ = state_->entry->d_name;
    if (name_ != "." && name_ != "..") return true;
  }
}

EntryKind FolderListing::Kind() const {
  // d_type spares a stat for regular files and folders. A link, or a file system reporting
  // DT_UNKNOWN, needs fstatat.
  const dirent& entry = *state_->entry;
  if (entry.d_type == DT_REG) return EntryKind::File;
  if (entry.d_type == DT_DIR) return EntryKind::Folder;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryKind::Other;
  const int folder = dirfd(state_->directory);
  struct stat own {};
  if (fstatat(folder, entry.d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISREG(own.st_mode)) return EntryKind::File;
  if (S_ISDIR(own.st_mode)) return EntryKind::Folder;
  if (!S_ISLNK(own.st_mode)) return EntryKind::Other;
  struct stat target {};
  // A link whose target cannot be reached counts as a file, so it can be listed and removed like
  // one.
  if (fstatat(folder, entry.d_name, &target, 0) != 0) return EntryKind::File;  // dangling
  if (S_ISDIR(target.st_mode)) return EntryKind::LinkToFolder;
  return S_ISREG(target.st_mode) ? EntryKind::File : EntryKind::Other;
}

void FolderListing::Remove() const {
  // Flag 0 removes only non-folders, and a failure is ignored.
  unlinkat(dirfd(state_->directory), state_->entry->d_name, 0);
}

int FolderError(const std::string& path) {
  struct stat info {};
  if (stat(path.empty() ? "/" : path.c_str(), &info) != 0) return errno;
  // 0 for a folder, ENOTDIR for anything else, and errno when stat fails.
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.empty() ? "/" : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// The path the system will reach once the missing levels of path are created: the longest
// existing beginning with its links resolved, then the rest, where ".." leaves a level that
// is new and so no link.
std::string ResolvedOnceCreated(const std::string& path) {
  // Trace for "/home/u/new/x" where only "/home/u" exists and resolves to "/data/u": end falls
  // back to 11 and then to 7. The empty level at 7 is skipped, then "new" and "x" are appended,
  // giving "/data/u/new/x".
  std::size_t end = path.size();
  for (;;) {
    const std::string existing =
        end == 0 ? (path.starts_with('/') ? "/" : ".") : path.substr(0, end);
    if (char* real = realpath(existing.c_str(), nullptr); real != nullptr) {
      std::string resolved = real;
      free(real);
      std::size_t from = end;
      while (from < path.size()) {
        const std::size_t next = std::min(path.find('/', from), path.size());
        const std::string_view level(path.data() + from, next - from);
        if (level == "..") {
          // ".." drops the last level. The max with 1 keeps the root: "/a" becomes "/".
          resolved.erase(std::max<std::size_t>(resolved.rfind('/'), 1));
        } else if (!level.empty() && level != ".") {
          if (resolved.back() != '/') resolved += '/';
          resolved += level;
        }
        from = next + 1;
      }
      return resolved;
    }
    // If even "/" or "." cannot be resolved, the path comes back as given.
    if (end == 0) return path;
    end = path.rfind('/', end - 1);
    if (end == std::string::npos) end = 0;
  }
}

}  // namespace

std::string PathOnceCreated(const std::string& folder) {
  return folder.empty() ? "/" : ResolvedOnceCreated(folder);
}

std::optional<FolderId> IdentityOfFolder(const std::string& path) {
  struct stat info {};
  if (stat(path.empty() ? "/" : path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return std::nullopt;
  // Device and inode identify a folder whatever path or link led to it.
  return FolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool FolderWithin(const std::string& inner, const std::string& outer) {
  // An outer folder with levels still to be created is the folder they will lead to.
  const std::optional<FolderId> wanted =
      IdentityOfFolder(outer.empty() ? outer : ResolvedOnceCreated(outer));
  char* real = realpath(inner.empty() ? "/" : inner.c_str(), nullptr);
  if (!wanted || real == nullptr) {
    free(real);
    return false;
  }
  std::string level = real;
  free(real);
  // Walks up from inner's real path one level at a time, up to and including "/".
  for (;;) {
    if (IdentityOfFolder(level) == wanted) return true;
    if (level == "/") return false;
    level.erase(std::max<std::size_t>(level.rfind('/'), 1));
  }
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string HomeFolder() {
  // HOME wins when set and non-empty, then the password entry; "" comes back without either.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

bool CreateFolder(const std::string& path) {
  // 0777 is reduced by the umask. The result is false also when something already stands at the
  // path.
  return mkdir(path.c_str(), 0777) == 0;
}

std::string PrivateRuntimeFolder(const std::string& purpose) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Example: with neither variable set, purpose "p" and uid 1000 give "/tmp/p-1000". A relative
  // value of either variable is ignored.
  const std::string folder =
      runtime != nullptr && runtime[0] == '/'
          ? std::string(runtime) + "/" + purpose
          : (std::getenv("TMPDIR") != nullptr && std::getenv("TMPDIR")[0] == '/'
                 ? std::string(std::getenv("TMPDIR"))
                 : std::string("/tmp")) +
                "/" + purpose + "-" + std::to_string(getuid());
  // A failure here, such as EEXIST, is ignored; the check below decides.
  mkdir(folder.c_str(), 0700);
  struct stat facts {};
  // Ours alone, or none: in a shared folder another user may have made it first.
  if (lstat(folder.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != getuid() ||
      (facts.st_mode & 077) != 0)
    return {};
  // Reached only for a real folder, not a link, owned by this user with no group or other
  // permission bits.
  return folder;
}

}  // namespace imbrix

#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SystemTraits.h"  // kPathSeparator, IsPathSeparator

namespace imbrix {

// What a folder entry is. A link that leads nowhere counts as a file, so that opening it
// reports the problem.
enum class EntryKind { File, Folder, LinkToFolder, Other };

// The entries of one folder, in the order the system gives them; "." and ".." are not listed.
// A folder that cannot be read lists nothing, and Error says why.
class FolderListing {
 public:
  explicit FolderListing(const std::string& folder);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // Moves to the next entry; false at the end.
  bool Next();
  // The entry's name, UTF-8 on Windows, the file system's bytes elsewhere.
  const std::string& Name() const { return name_; }
  // A regular file or a link to one. A link that leads nowhere counts too, so that opening it
  // reports the problem; folders, FIFOs, sockets, devices and volume labels do not.
  bool IsFile() const { return Kind() == EntryKind::File; }
  // Other: FIFOs, sockets, devices, volume labels.
  EntryKind Kind() const;
  // Why the folder could not be listed, as an errno value; 0 when it could.
  int Error() const { return error_; }
  // Removes the entry; failures are ignored.
  void Remove() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string name_;
  int error_ = 0;
};

// What tells one folder from another, however its path is spelled and whatever links lead to it.
struct FolderId {
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  friend auto operator<=>(const FolderId&, const FolderId&) = default;
};

// The identity of the folder path names, links followed; none when it names no folder.
std::optional<FolderId> IdentityOfFolder(const std::string& path);

// True when the folder inner is the folder outer or lies somewhere below it, links resolved.
bool FolderWithin(const std::string& inner, const std::string& outer);

// True when path names a folder (the empty text: the root folder).
bool IsFolder(const std::string& path);

// Why path names no folder, as an errno value (ENOTDIR for something else, ENAMETOOLONG for a
// path the system cannot take); 0 when it names one.
int FolderError(const std::string& path);

// The first level of path, shortest first, that exists and is no folder, so that the folder
// cannot be created; empty when there is none.
std::string LevelThatIsNoFolder(const std::string& path);

// The full path folder will have once its missing levels are created: the longest existing
// beginning resolved by the system (its links on Linux), then the rest without "." levels or
// doubled separators (on Windows in one case, as the system compares names).
std::string PathOnceCreated(const std::string& folder);

// What tells one folder from every other, however a path spells it: its identity where it
// exists, else the full path it will have once created ("T", "T/", "./T/." and T's absolute
// path give one key). Levels that do not exist yet count as the folders they will be, so
// "photos/new/.." is "photos" as the system will resolve it then.
std::string FolderKey(const std::string& folder);

// True when both paths name the same folder, existing or to be created, whatever way they
// spell it: FolderKey(a) == FolderKey(b).
bool SameFolder(const std::string& a, const std::string& b);

// True when path itself is a link (on Windows a folder link or a junction; a cloud drive's
// placeholders and other reparse points are what they stand for), wherever it leads and
// whether it leads anywhere.
bool IsLink(const std::string& path);

// The user's home folder ($HOME, %USERPROFILE%); empty where the system names none.
std::string HomeFolder();

// A path typed as a shell takes it: a leading "~" alone or before a separator stands for the
// home folder. Every other path, "~name" among them, is returned as it is.
std::string ExpandHome(const std::string& path);

// A folder of the user's own for what lives while they are logged in (a window's lock),
// named after purpose and created where missing, which no other user may enter: below
// $XDG_RUNTIME_DIR, else the temporary folder with the user's id in its name (a folder there that
// another user owns, or others may enter, is no such folder: empty then); on Windows below the
// user's %TEMP%.
std::string PrivateRuntimeFolder(const std::string& purpose);

// Creates one folder level; false when it fails for whatever reason.
bool CreateFolder(const std::string& path);

// Creates every level of a folder path, shortest first, ignoring every failure.
void CreateTargetPath(const std::string& path);

}  // namespace imbrix

/*
 * Implements folder queries on Win32: listing a folder's entries, telling files, folders and
 * folder links apart from attributes and reparse tags, identifying a folder by volume serial and
 * file index, normalising and comparing paths, and finding the home and a private temporary
 * folder. The empty folder text stands for the current drive's root throughout. FolderListing
 * keeps the find handle and current entry in State, and Kind and Remove describe the entry that
 * the last successful Next produced.
 */
#include "platform/Folders.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/WidePath.h"

namespace imbrix {
namespace {

// Folder links and junctions lead elsewhere; other reparse points (a cloud drive's placeholder
// folders, deduplicated files) are the folders and files they stand in for.
bool IsLinkReparsePoint(DWORD attributes, DWORD tag) {
  // The find entry's dwReserved0 holds the reparse tag only when the reparse attribute is set, so
  // the attribute is tested first.
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

// The root of the current drive stands for the empty folder text, as "/" does elsewhere.
std::wstring FolderPath(const std::string& folder) {
  return WidePath(folder.empty() ? std::string(1, kPathSeparator) : folder);
}

// The volume label attribute of old file systems; such an entry is no file.
constexpr DWORD kVolumeLabel = 0x8;

}  // namespace

struct FolderListing::State {
  std::wstring folder;
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW entry{};
  bool first = true;
};

FolderListing::FolderListing(const std::string& folder) : state_(std::make_unique<State>()) {
  state_->folder = FolderPath(folder);
  // A single trailing backslash is ensured, so "C:\photos" and "C:\photos\" both search
  // "C:\photos\*", and Remove can append a bare entry name.
  if (!state_->folder.empty() && state_->folder.back() != L'\\') state_->folder += L'\\';
  // The first entry arrives together with the handle, which is why Next skips FindNextFileW on its
  // first call.
  state_->find = FindFirstFileExW((state_->folder + L'*').c_str(), FindExInfoBasic, &state_->entry,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  // A failed open leaves find invalid, so Next returns false at once and error_ holds the reason.
  if (state_->find == INVALID_HANDLE_VALUE) error_ = ErrnoOf(GetLastError());
}

FolderListing::~FolderListing() {
  if (state_->find != INVALID_HANDLE_VALUE) FindClose(state_->find);
}

bool FolderListing::Next() {
  if (state_->find == INVALID_HANDLE_VALUE) return false;
  for (;;) {
    if (!state_->first && !FindNextFileW(state_->find, &state_->entry)) return false;
    state_->first = false;
    const std::wstring_view name = state_->entry.cFileName;
    // The self and parent entries are skipped, so only real entries are reported.
    if (name == L"." || name == L"..") continue;
    name_ = Narrow(name);
    return true;
  }
}

EntryKind FolderListing::Kind() const {
  const DWORD attributes = state_->entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return IsLinkReparsePoint(attributes, state_->entry.dwReserved0) ? EntryKind::LinkToFolder
                                                                     : EntryKind::Folder;
  // Devices and old volume labels are Other. Anything else that is not a folder, including reparse
  // points that are not links, is a File.
  return (attributes & (FILE_ATTRIBUTE_DEVICE | kVolumeLabel)) == 0 ? EntryKind::File
                                                                    : EntryKind::Other;
}

void FolderListing::Remove() const {
  DeleteFileW((state_->folder + state_->entry.cFileName).c_str());
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FolderPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int FolderError(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(FolderPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrnoOf(GetLastError());
  // Returns 0 for a folder, ENOTDIR for an existing non-folder, and otherwise the system error as
  // errno.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

namespace {

// A folder's volume and index: what tells two spellings of one folder apart from two folders.
bool FolderIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a handle to a folder. No access rights and full
  // sharing are requested, since only the file information is read.
  const HANDLE folder = CreateFileW(FolderPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(folder, &info) != 0 &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(folder);
  return known;
}

}  // namespace

std::optional<FolderId> IdentityOfFolder(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!FolderIdentity(path, info)) return std::nullopt;
  // The volume serial plus the 64-bit file index assembled from its two halves.
  return FolderId{info.dwVolumeSerialNumber,
                  (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

namespace {

// path as the system makes it whole (its folder, "." and ".." taken), or empty.
std::string FullPath(const std::string& path) {
  const std::wstring wide = FolderPath(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small, GetFullPathNameW returns the size needed including the
    // terminator; otherwise it returns the copied length without it. So a length below the buffer
    // size means the path is complete, and any other result resizes and tries again.
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return Narrow(full);
    }
    full.resize(length);
  }
}

}  // namespace

std::string PathOnceCreated(const std::string& folder) {
  std::string path = FullPath(folder);
  if (path.empty()) return folder;
  // Turns slashes into backslashes and lowers ASCII letters only; trailing backslashes are then
  // trimmed down to a drive root. "C:/Photos/" becomes "c:\photos", while "C:\" stays "c:\".
  for (char& c : path) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool FolderWithin(const std::string& inner, const std::string& outer) {
  const std::optional<FolderId> wanted = IdentityOfFolder(outer);
  if (!wanted) return false;
  std::string level = FullPath(inner);
  if (level.empty()) return false;
  for (;;) {
    // Identities are compared, so other spellings, letter cases or links that lead to the outer
    // folder all match.
    if (IdentityOfFolder(level) == wanted) return true;
    // Each step drops the last level but keeps the separator after a drive colon or at the start:
    // "C:\photos\trip" → "C:\photos" → "C:\".
    const auto slash = level.find_last_of("\\/");
    // The walk ends at a root such as "C:\", where the last separator is the final character.
    if (slash == std::string::npos || slash + 1 == level.size()) return false;
    // "C:\photos" -> "C:\", whose own parent is no more
    level.erase(level[slash - (slash > 0 ? 1 : 0)] == ':' || slash == 0 ? slash + 1 : slash);
  }
}

bool IsLink(const std::string& path) {
  WIN32_FIND_DATAW entry{};
  // FindFirstFileW reports the entry itself rather than the link's target, so its own reparse tag
  // is read.
  const HANDLE find = FindFirstFileW(WidePath(path).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return IsLinkReparsePoint(entry.dwFileAttributes, entry.dwReserved0);
}

std::string HomeFolder() {
  const wchar_t* home = _wgetenv(L"USERPROFILE");
  // Empty when USERPROFILE is unset.
  return home != nullptr ? Narrow(home) : std::string();
}

bool CreateFolder(const std::string& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

std::string PrivateRuntimeFolder(const std::string& purpose) {
  wchar_t temp[MAX_PATH + 1];
  // The returned length excludes the terminator, or is the size needed when the buffer is too
  // small; a path longer than MAX_PATH counts as no folder.
  const DWORD size = GetTempPathW(MAX_PATH + 1, temp);
  if (size == 0 || size > MAX_PATH) return {};
  const std::string folder = Narrow(temp) + purpose;  // the user's own %TEMP%
  // The result is ignored because the folder may already exist; the IsFolder check below decides.
  CreateDirectoryW(WidePath(folder).c_str(), nullptr);
  return IsFolder(folder) ? folder : std::string();
}

}  // namespace imbrix

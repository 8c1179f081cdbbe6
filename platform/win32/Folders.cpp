#include "platform/Folders.h"

#include <windows.h>

#include <cerrno>

#include "platform/win32/WidePath.h"

namespace imbrix {
namespace {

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
  if (!state_->folder.empty() && state_->folder.back() != L'\\') state_->folder += L'\\';
  state_->find = FindFirstFileExW((state_->folder + L'*').c_str(), FindExInfoBasic, &state_->entry,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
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
    if (name == L"." || name == L"..") continue;
    name_ = Narrow(name);
    return true;
  }
}

bool FolderListing::IsFile() const {
  return (state_->entry.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | kVolumeLabel)) == 0;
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
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

namespace {

// A folder's volume and index: what tells two spellings of one folder apart from two folders.
bool FolderIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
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

bool SameFolder(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return FolderIdentity(a, first) && FolderIdentity(b, second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

bool CreateFolder(const std::string& path) {
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

}  // namespace imbrix

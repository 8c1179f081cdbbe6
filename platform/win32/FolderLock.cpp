#include "platform/FolderLock.h"

#include <windows.h>

#include "platform/Failure.h"
#include "platform/win32/WidePath.h"

namespace imbrix {

std::unique_ptr<FolderLock> FolderLock::TryTake(const std::string& folder) {
  // A hidden file that one handle at a time may hold, gone when the last handle closes.
  const HANDLE file =
      CreateFileW(WidePath(folder + "\\" + kFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return nullptr;
    throw IoFailure("Cannot create " + folder + "\\" + kFileName, ErrnoOf(error));
  }
  return std::unique_ptr<FolderLock>(new FolderLock(file));
}

FolderLock::~FolderLock() {
  CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace imbrix

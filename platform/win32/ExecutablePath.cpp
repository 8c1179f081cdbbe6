#include "platform/ExecutablePath.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WidePath.h"

namespace imbrix {

std::string ExecutablePath() {
  // Wide, for names outside the ANSI code page; UTF-8 inside the program.
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return Narrow(std::wstring(path.data(), length));
    path.resize(path.size() * 2);
  }
}

}  // namespace imbrix

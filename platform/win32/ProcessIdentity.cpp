#include "platform/ProcessIdentity.h"

#include <windows.h>

#include <cstdint>

namespace imbrix {

const std::string& MachineAndBootId() {
  static const std::string id = [] {
    wchar_t guid[64] = {};
    DWORD size = sizeof guid;
    std::string hex;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, guid, &size) == ERROR_SUCCESS)
      for (const wchar_t* c = guid; *c != 0 && hex.size() < 8; ++c)
        if ((*c >= L'0' && *c <= L'9') || (*c >= L'a' && *c <= L'f')) hex += static_cast<char>(*c);
    // Start times are absolute here, so the boot needs no id of its own.
    return hex.size() == 8 ? hex + "00000001" : std::string(16, '0');
  }();
  return id;
}

unsigned long CurrentProcessId() {
  return GetCurrentProcessId();
}

// 100-nanosecond ticks since 1601 (a FILETIME): unique to one process of this machine ever.
std::string ProcessStartTime(unsigned long pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  FILETIME created{}, exited{}, kernel{}, user{};
  DWORD code = 0;
  const bool running = GetProcessTimes(process, &created, &exited, &kernel, &user) &&
                       GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  if (!running) return {};
  return std::to_string(std::uint64_t{created.dwHighDateTime} << 32 | created.dwLowDateTime);
}

}  // namespace imbrix

#include "platform/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace imbrix {
namespace {

// The first 8 hex digits of an id file, or empty where the system has none.
std::string IdPrefix(const char* path) {
  std::ifstream in(path);
  std::string id;
  std::getline(in, id);
  std::string hex;
  for (const char c : id) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) hex += c;
    if (hex.size() == 8) return hex;
  }
  return {};
}

const std::string& MachineAndBoot() {
  static const std::string id = [] {
    std::string machine = IdPrefix("/etc/machine-id");
    if (machine.empty()) machine = IdPrefix("/var/lib/dbus/machine-id");
    const std::string boot = IdPrefix("/proc/sys/kernel/random/boot_id");
    return machine.empty() || boot.empty() ? std::string(16, '0') : machine + boot;
  }();
  return id;
}

// A process's start time in clock ticks since boot (field 22 of /proc/PID/stat), or empty.
std::string StartTime(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const auto name = stat.rfind(')');  // the command name may hold blanks and parentheses
  if (name == std::string::npos) return {};
  std::size_t field = 2, i = name + 1;
  while (i < stat.size() && field < 22) {
    if (stat[i] == ' ') ++field;
    ++i;
  }
  const auto end = stat.find(' ', i);
  return stat.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string TemporaryFileName(unsigned counter) {
  static const std::string self =
      ".imbrix-" + MachineAndBoot() + "-" + std::to_string(getpid()) + "-" + StartTime(getpid());
  return self + "-" + std::to_string(counter) + ".tmp";
}

bool IsStaleTemporaryFile(std::string_view name) {
  constexpr std::string_view prefix = ".imbrix-", suffix = ".tmp";
  if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return false;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::string_view parts[4];
  for (std::string_view& part : parts) {
    const auto dash = rest.find('-');
    part = rest.substr(0, dash);
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  }
  const std::string_view id = parts[0], pid = parts[1], start = parts[2], counter = parts[3];
  const std::string& ours = MachineAndBoot();
  if (id.size() != 16 || !IsNumber(pid) || pid.size() > 9 || !IsNumber(start) ||
      !IsNumber(counter) || ours == std::string(16, '0') ||
      id.substr(0, 8) != std::string_view(ours).substr(0, 8))
    return false;  // not ours to judge: another machine, or a machine without ids
  if (id.substr(8) != std::string_view(ours).substr(8)) return true;  // an earlier boot
  return StartTime(std::stol(std::string(pid))) != start;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* directory = opendir(folder.empty() ? "/" : folder.c_str());
  if (directory == nullptr) return;
  const int fd = dirfd(directory);
  while (const dirent* entry = readdir(directory))
    if (IsStaleTemporaryFile(entry->d_name)) unlinkat(fd, entry->d_name, 0);
  closedir(directory);
}

}  // namespace imbrix

#include "platform/ProcessIdentity.h"

#include <unistd.h>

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

}  // namespace

const std::string& MachineAndBootId() {
  static const std::string id = [] {
    std::string machine = IdPrefix("/etc/machine-id");
    if (machine.empty()) machine = IdPrefix("/var/lib/dbus/machine-id");
    const std::string boot = IdPrefix("/proc/sys/kernel/random/boot_id");
    return machine.empty() || boot.empty() ? std::string(16, '0') : machine + boot;
  }();
  return id;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(getpid());
}

// Clock ticks since boot: field 22 of /proc/PID/stat.
std::string ProcessStartTime(unsigned long pid) {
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

}  // namespace imbrix

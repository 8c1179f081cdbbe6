/*
 * Reads the processor and memory limits that the control groups of a process impose. GroupFolders
 * turns the membership text into the folders of each matching group and every group above it.
 * Tightest reads each folder with a per-version reader and keeps the smallest value. The v2
 * unified hierarchy is tried first, and the v1 controller hierarchy is read only when v2 yields no
 * limit. The forms without arguments supply /proc/self/cgroup and /sys/fs/cgroup.
 */
#include "platform/linux/ControlGroups.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace imbrix {
namespace {

// nullopt when the file cannot be opened; otherwise its whole text, trailing newline included.
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The folders of the groups whose controllers include controller ("" for v2's unified
// group), from the group of the process up to the root.
std::vector<std::string> GroupFolders(const std::string& membership, const std::string& root,
                                      const std::string& controller) {
  std::vector<std::string> folders;
  std::istringstream lines(membership);
  std::string line;
  while (std::getline(lines, line)) {
    // "ID:CONTROLLERS:PATH"
    const auto first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    std::string mount;
    if (controller.empty()) {
      // The v2 line has an empty controller list, as in "0::/user.slice".
      if (!controllers.empty()) continue;
      mount = root;
    } else {
      std::istringstream names(controllers);
      std::string name;
      bool listed = false;
      while (std::getline(names, name, ',')) listed = listed || name == controller;
      if (!listed) continue;
      mount = root;
      mount.append("/").append(controllers);  // "cpu,cpuacct" is the mount of both
    }
    // "/a/b", then "/a", then the root.
    for (std::size_t length = path.size();;) {
      std::string folder = mount;
      if (length > 1) folder.append(path, 0, length);
      folders.push_back(std::move(folder));
      if (length <= 1) break;
      length = path.rfind('/', length - 1);
      if (length == std::string::npos) break;
    }
  }
  return folders;
}

// The smallest value that read finds in the folders.
template <typename Value>
std::optional<Value> Tightest(const std::vector<std::string>& folders,
                              const std::function<std::optional<Value>(const std::string&)>& read) {
  std::optional<Value> tightest;
  for (const std::string& folder : folders)
    if (const std::optional<Value> value = read(folder))
      tightest = tightest ? std::min(*tightest, *value) : *value;
  return tightest;
}

}  // namespace

std::optional<double> ControlGroupProcessors(const std::string& membership,
                                             const std::string& root) {
  // v2: cpu.max is "QUOTA PERIOD", or "max PERIOD" without a limit.
  const std::function<std::optional<double>(const std::string&)> v2 =
      [](const std::string& folder) -> std::optional<double> {
    const auto text = FileText(folder + "/cpu.max");
    if (!text) return std::nullopt;
    std::istringstream words(*text);
    std::string quota;
    double period = 0;
    // Example: "150000 100000" gives 1.5 processors. "max 100000", a missing period or a period of
    // zero gives no limit for that folder.
    if (!(words >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
    return std::stod(quota) / period;
  };
  if (auto limit = Tightest(GroupFolders(membership, root, ""), v2)) return limit;
  // v1: cpu.cfs_quota_us, -1 without a limit, over cpu.cfs_period_us.
  const std::function<std::optional<double>(const std::string&)> v1 =
      [](const std::string& folder) -> std::optional<double> {
    const auto quota = FileText(folder + "/cpu.cfs_quota_us");
    const auto period = FileText(folder + "/cpu.cfs_period_us");
    if (!quota || !period) return std::nullopt;
    const double q = std::atof(quota->c_str()), p = std::atof(period->c_str());
    // Both -1 and 0 count as no limit here.
    if (q <= 0 || p <= 0) return std::nullopt;
    return q / p;
  };
  return Tightest(GroupFolders(membership, root, "cpu"), v1);
}

std::optional<std::uint64_t> ControlGroupMemory(const std::string& membership,
                                                const std::string& root) {
  const auto number = [](const std::optional<std::string>& text) -> std::optional<std::uint64_t> {
    // Only text starting with a digit counts. stoull stops at the trailing newline.
    if (!text || text->empty() || !std::isdigit(static_cast<unsigned char>((*text)[0])))
      return std::nullopt;  // "max", or nothing there
    return std::stoull(*text);
  };
  const std::function<std::optional<std::uint64_t>(const std::string&)> v2 =
      [&number](const std::string& folder) { return number(FileText(folder + "/memory.max")); };
  if (auto limit = Tightest(GroupFolders(membership, root, ""), v2)) return limit;
  // v1 says "no limit" with a huge number, which the machine's memory is below anyway.
  const std::function<std::optional<std::uint64_t>(const std::string&)> v1 =
      [&number](const std::string& folder) {
        return number(FileText(folder + "/memory.limit_in_bytes"));
      };
  return Tightest(GroupFolders(membership, root, "memory"), v1);
}

std::optional<double> ControlGroupProcessors() {
  const auto membership = FileText("/proc/self/cgroup");
  // Without a readable membership file there is no limit to report.
  return membership ? ControlGroupProcessors(*membership, "/sys/fs/cgroup") : std::nullopt;
}

std::optional<std::uint64_t> ControlGroupMemory() {
  const auto membership = FileText("/proc/self/cgroup");
  return membership ? ControlGroupMemory(*membership, "/sys/fs/cgroup") : std::nullopt;
}

}  // namespace imbrix

/*
 * Names temporary files after this machine, boot, process and process start time. From such a name
 * it judges whether a file left behind is stale. A file counts as stale when it comes from an
 * earlier boot of this machine, or when its process no longer runs with that start time.
 * RemoveStaleTemporaryFiles deletes those files.
 */
#include "platform/TemporaryFiles.h"

#include "platform/Folders.h"
#include "platform/ProcessIdentity.h"

namespace imbrix {
namespace {

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string TemporaryFileName(unsigned counter) {
  // Built once per process; only the counter varies between names.
  static const std::string self = ".imbrix-" + MachineAndBootId() + "-" +
                                  std::to_string(CurrentProcessId()) + "-" +
                                  ProcessStartTime(CurrentProcessId());
  return self + "-" + std::to_string(counter) + ".tmp";
}

bool IsStaleTemporaryFile(std::string_view name) {
  constexpr std::string_view prefix = ".imbrix-", suffix = ".tmp";
  if (name.size() < prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return false;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::string_view parts[4];
  // A name with fewer dashes leaves later parts empty, and an empty part fails the number checks
  // below.
  for (std::string_view& part : parts) {
    const auto dash = rest.find('-');
    part = rest.substr(0, dash);
    rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
  }
  const std::string_view id = parts[0], pid = parts[1], start = parts[2], counter = parts[3];
  const std::string& ours = MachineAndBootId();
  // At most nine digits keep the process id within what std::stoul can return on any platform.
  if (id.size() != 16 || !IsNumber(pid) || pid.size() > 9 || !IsNumber(start) ||
      !IsNumber(counter) || ours == std::string(16, '0') ||
      id.substr(0, 8) != std::string_view(ours).substr(0, 8))
    return false;  // not ours to judge: another machine, or a machine without ids
  // Same machine, other boot: no process of that boot can still run.
  if (id.substr(8) != std::string_view(ours).substr(8)) return true;  // an earlier boot
  // Stale when the id runs no process (empty start time) or runs one that started at another time.
  return ProcessStartTime(std::stoul(std::string(pid))) != start;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  FolderListing listing(folder);
  while (listing.Next())
    if (IsStaleTemporaryFile(listing.Name())) listing.Remove();
}

}  // namespace imbrix

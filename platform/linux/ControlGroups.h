#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace imbrix {

// What the control groups of this process allow it (as Slurm, Kubernetes and container
// engines set them), read through root (normally "/sys/fs/cgroup") for the groups that
// membership lists (the text of /proc/self/cgroup). The tightest limit of the process's group
// and every group above it; nullopt where none is set. Both cgroup v2 and v1 are read.
std::optional<double> ControlGroupProcessors(const std::string& membership,
                                             const std::string& root);
std::optional<std::uint64_t> ControlGroupMemory(const std::string& membership,
                                                const std::string& root);

// The same for this process.
std::optional<double> ControlGroupProcessors();
std::optional<std::uint64_t> ControlGroupMemory();

}  // namespace imbrix

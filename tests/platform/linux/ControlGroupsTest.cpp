#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/ControlGroups.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  test::WriteText(path.string(), text);
}

// A job's group limits less than the groups above it, or more: the tightest holds.
TEST(ControlGroups, TheTightestLimitOfTheGroupAndThoseAboveIt) {
  test::TempDir dir;
  const fs::path root = dir.Path();
  // cgroup v2, as Slurm's and Kubernetes' nodes have it.
  Write(root / "cpu.max", "max 100000\n");
  Write(root / "job/cpu.max", "150000 100000\n");
  Write(root / "job/step/cpu.max", "max 100000\n");
  Write(root / "job/memory.max", "max\n");
  Write(root / "job/step/memory.max", "2147483648\n");
  EXPECT_EQ(ControlGroupProcessors("0::/job/step\n", root), 1.5);
  EXPECT_EQ(ControlGroupMemory("0::/job/step\n", root), std::uint64_t{2} << 30);
  EXPECT_EQ(ControlGroupProcessors("0::/\n", root), std::nullopt);
  EXPECT_EQ(ControlGroupMemory("0::/job\n", root), std::nullopt);

  // cgroup v1: one mount for each controller, "no limit" as -1 or a huge number.
  const fs::path v1 = root / "v1";
  Write(v1 / "cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  Write(v1 / "cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  Write(v1 / "cpu,cpuacct/slurm/job/cpu.cfs_quota_us", "300000\n");
  Write(v1 / "cpu,cpuacct/slurm/job/cpu.cfs_period_us", "100000\n");
  Write(v1 / "memory/memory.limit_in_bytes", "9223372036854771712\n");
  Write(v1 / "memory/slurm/job/memory.limit_in_bytes", "1073741824\n");
  const std::string membership = "5:memory:/slurm/job\n4:cpu,cpuacct:/slurm/job\n1:name=x:/\n";
  EXPECT_EQ(ControlGroupProcessors(membership, v1), 3.0);
  EXPECT_EQ(ControlGroupMemory(membership, v1), std::uint64_t{1} << 30);
  EXPECT_EQ(ControlGroupMemory("", v1), std::nullopt);
}

}  // namespace
}  // namespace imbrix

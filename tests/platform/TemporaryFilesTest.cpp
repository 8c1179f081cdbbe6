/*
 * Checks which temporary names count as stale: this machine's names whose process ended, whose
 * process id now has another start time, or that come from an earlier boot. Live names, other
 * machines' names, unrelated files and unparsable ids stay. Each case is asked directly and also
 * written to a folder that RemoveStaleTemporaryFiles then clears.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/TemporaryFiles.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;

// "MMMMMMMMBBBBBBBB", "PID", "START" of our own name.
std::vector<std::string> Parts(const std::string& name) {
  std::vector<std::string> parts;
  // Drops the 8-character ".imbrix-" prefix and the 4-character ".tmp" suffix before splitting the
  // rest at dashes.
  std::string rest = name.substr(8, name.size() - 8 - 4);
  for (std::size_t dash; (dash = rest.find('-')) != std::string::npos; rest.erase(0, dash + 1))
    parts.push_back(rest.substr(0, dash));
  parts.push_back(rest);
  return parts;
}

TEST(TemporaryFiles, OnlyFilesOfEndedProcessesOfThisMachineAreStale) {
  test::TempDir dir;
  const std::string live = TemporaryFileName(7);
  const std::vector<std::string> p = Parts(live);
  ASSERT_EQ(p.size(), 4u) << live;
  // An id of all zeros carries no machine or boot to tell apart, so the cases below cannot be
  // built.
  if (p[0] == std::string(16, '0')) GTEST_SKIP() << "this system has no machine or boot id";
  std::string otherMachine = p[0], otherBoot = p[0];
  // Changing the first character alters only the machine half of the id, the last character only
  // the boot half.
  otherMachine[0] = otherMachine[0] == 'f' ? 'e' : 'f';
  otherBoot[15] = otherBoot[15] == 'f' ? 'e' : 'f';
  // "-1" + p[2] puts a 1 before the real start time, so the process id matches but the start does
  // not.
  const struct {
    const char* guards;
    std::string name;
    bool stale;
  } cases[] = {
      {"this process's own file", live, false},
      {"a process that ended",
       ".imbrix-" + p[0] + "-" + std::to_string(test::EndedProcessId()) + "-" + p[2] + "-1.tmp",
       true},
      {"our process id with another start time",
       ".imbrix-" + p[0] + "-" + p[1] + "-1" + p[2] + "-3.tmp", true},
      {"an earlier boot of this machine",
       ".imbrix-" + otherBoot + "-" + p[1] + "-" + p[2] + "-1.tmp", true},
      {"another machine on a shared folder", ".imbrix-" + otherMachine + "-99999999-1-1.tmp",
       false},
      {"a photo", "IMG_1.jpg", false},
      {"a name of the same start", ".imbrix-notes.tmp", false},
      {"a huge process id", ".imbrix-" + p[0] + "-99999999999999999999-1-1.tmp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsStaleTemporaryFile(c.name), c.stale) << c.guards << ": " << c.name;
    // Every case is also written to disk, so the removal below is checked against the same
    // answers.
    test::WriteBytes(dir / c.name, {'x'});
  }
  RemoveStaleTemporaryFiles(dir.Path());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.stale) << c.guards;
}

}  // namespace
}  // namespace imbrix

// Settings files on Linux: a full disk in a child process.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Failure.h"
#include "settings/Settings.h"
#include "tests/support/Fixtures.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempDir;
using test::WriteText;

// A disk that fills while the file is rewritten: the old file stays whole.
TEST(Settings, FullDiskDuringTheSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "imbrix.ini";
  const std::string old = "[DIRECTORIES]\r\nSource=" + std::string(900, 's') + "\r\n";
  WriteText(path, old);
  EXPECT_TRUE(test::InChildProcess([&path] {
    test::LimitFileSize(1024);
    ProfileFile file(path);
    Settings values;
    values.SourceDir = std::string(2000, 'n');  // the rewrite does not fit
    try {
      WriteSettings(file, values);
    } catch (const Failure& failure) {
      return std::string(failure.what()) == "Unable to write to " + path;
    }
    return false;
  }));
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}
}  // namespace
}  // namespace imbrix

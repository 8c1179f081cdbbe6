// Where the settings file lives on Linux.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ExecutablePath.h"
#include "platform/Folders.h"
#include "platform/SettingsLocation.h"
#include "tests/support/Fixtures.h"
#include "tests/support/linux/ChildProcess.h"

namespace imbrix {
namespace {

using test::TempDir;
using test::WriteText;
namespace fs = std::filesystem;

TEST(SettingsFileFor, BesideTheExecutableWhereItCanBeElseTheConfigurationFolder) {
  const struct {
    const char* guards;
    bool exists, writable;
    const char* configHome;
    std::string expected;
    const char* home = "/home/u";
  } cases[] = {
      {"a file beside the executable is used", true, false, "", "/opt/imbrix/imbrix.ini"},
      {"a writable folder takes a new file", false, true, "", "/opt/imbrix/imbrix.ini"},
      {"an installed program: the configuration folder", false, false, "/home/u/.cfg",
       "/home/u/.cfg/imbrix/imbrix.ini"},
      {"XDG_CONFIG_HOME unset", false, false, "", "/home/u/.config/imbrix/imbrix.ini"},
      {"a relative XDG_CONFIG_HOME is ignored", false, false, "cfg",
       "/home/u/.config/imbrix/imbrix.ini"},
      {"no home at all: beside the executable, never /.config", false, false, "",
       "/opt/imbrix/imbrix.ini", ""},
      {"a relative home is none", false, false, "", "/opt/imbrix/imbrix.ini", "u"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        ChooseSettingsFile("/opt/imbrix/imbrix.ini", c.exists, c.writable, c.configHome, c.home),
        c.expected)
        << c.guards;
}

// The real checks, as an unprivileged user: root may write every folder.
TEST(SettingsFileFor, ReadOnlyFolderAsAUser) {
  TempDir dir;
  fs::permissions(dir.Path(), fs::perms(0755));
  fs::create_directory(dir / "bin");
  WriteText(dir / "bin/imbrix", "");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  EXPECT_TRUE(test::InChildProcess([&dir] {
    if (!test::BecomeNobody()) return false;
    setenv("XDG_CONFIG_HOME", "/nowhere/config", 1);
    return SettingsFileFor(dir / "bin/imbrix") == "/nowhere/config/imbrix/imbrix.ini";
  }));
  EXPECT_EQ(SettingsFileFor(dir / "bin/imbrix"), dir / "bin/imbrix.ini") << "root may write it";
}

// An installed program keeps its settings in the configuration folder even for the superuser,
// who could write beside it (and leave a file behind that no package removes).
TEST(SettingsFileFor, AnInstalledProgramNeverWritesBesideItself) {
  EXPECT_TRUE(test::InChildProcess([] {
    setenv("XDG_CONFIG_HOME", "/nowhere/config", 1);
    return SettingsFileFor("/usr/bin/imbrix") == "/nowhere/config/imbrix/imbrix.ini" &&
           SettingsFileFor("/usr/local/bin/imbrix") == "/nowhere/config/imbrix/imbrix.ini";
  }));
}
// The window's lock lives where no other user may enter: below $XDG_RUNTIME_DIR, else a folder
// of the user's own in the temporary folder, never one another user made there first.
TEST(PrivateRuntimeFolder, TheUsersOwnOrNone) {
  TempDir dir;
  const auto with = [](const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    const std::string kept = old != nullptr ? old : "";
    setenv(name, value.c_str(), 1);
    return [name, kept, had = old != nullptr] {
      if (had)
        setenv(name, kept.c_str(), 1);
      else
        unsetenv(name);
    };
  };
  const auto restoreRuntime = with("XDG_RUNTIME_DIR", dir.Path());
  EXPECT_EQ(PrivateRuntimeFolder("imbrix-window"), dir / "imbrix-window");
  EXPECT_EQ(fs::status(dir / "imbrix-window").permissions() & fs::perms::all, fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", "", 1);
  const auto restoreTemp = with("TMPDIR", dir.Path());
  const std::string own = dir / ("w-" + std::to_string(getuid()));
  EXPECT_EQ(PrivateRuntimeFolder("w"), own);
  fs::permissions(own, fs::perms::all);  // others may enter: not the user's own
  EXPECT_EQ(PrivateRuntimeFolder("w"), "");
  restoreTemp();
  restoreRuntime();
}

}  // namespace
}  // namespace imbrix

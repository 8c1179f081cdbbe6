// Where the settings file lives on Windows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ExecutablePath.h"
#include "platform/SettingsLocation.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// Each case gives whether the program counts as installed, whether a settings file already lies
// beside it, whether its folder can be written and the value of %APPDATA%. The expected file is
// either the one beside the program or `photo.ini` under `%APPDATA%\Imbrix`. An installed program
// goes to AppData even when an old file lies beside it. A portable one stays beside when its file
// exists or the folder is writable. An empty %APPDATA% falls back to beside even when installed.
TEST(ChooseWindowsSettingsFile, InstalledInAppDataPortableBesideWhereItCanBe) {
  const std::string beside = "C:\\Program Files\\Imbrix\\photo.ini";
  const std::string appData = "C:\\Users\\u\\AppData\\Roaming";
  const std::string away = appData + "\\Imbrix\\photo.ini";
  const struct {
    const char* what;
    bool installed, exists, writable;
    std::string appData, expected;
  } cases[] = {
      {"installed", true, false, true, appData, away},
      {"installed, with a file beside from a portable past", true, true, true, appData, away},
      {"portable with its file", false, true, false, appData, beside},
      {"portable in a folder it can write", false, false, true, appData, beside},
      {"portable in a folder it cannot write", false, false, false, appData, away},
      {"no %APPDATA%", true, false, false, "", beside},
  };
  // `c.what` labels whichever case fails.
  for (const auto& c : cases)
    EXPECT_EQ(ChooseWindowsSettingsFile(beside, c.installed, c.exists, c.writable, c.appData),
              c.expected)
        << c.what;
}

// The facts as the installer and the folder give them.
TEST(SettingsFileFor, BesideAPortableCopyInAppDataForAnInstalledOne) {
  // A fresh folder with no installed mark and write access, so the settings belong beside the
  // program.
  test::TempDir dir;
  const std::string program = dir / "imbrix.exe";
  EXPECT_EQ(SettingsFileFor(program), SettingsFilePath(program)) << "a folder it can write";
  EXPECT_FALSE(SettingsAwayFromPortableCopy(program));
  // An empty mark file beside the program is enough to make it count as installed.
  test::WriteText(dir / kInstalledMark, "");
  const char* appData = std::getenv("APPDATA");
  // Stops the test before a null pointer would be turned into a string.
  ASSERT_NE(appData, nullptr);
  // The expected name is `imbrix.ini` for a program called `imbrix.exe`, placed under the `Imbrix`
  // folder.
  EXPECT_EQ(SettingsFileFor(program), std::string(appData) + "\\Imbrix\\imbrix.ini");
  EXPECT_FALSE(SettingsAwayFromPortableCopy(program)) << "installed: where it belongs";
}

}  // namespace
}  // namespace imbrix

/*
 * Reads settings from an INI profile with CRLF lines, applies the window's control ranges, and
 * writes them back while keeping foreign lines, letter case and key order. Writes that cannot
 * complete must throw Failure naming the file and leave the old content untouched; those cases run
 * in a child process so the privilege drop and file-size limit do not affect the test runner.
 * RoundHalfEven is checked on its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/Settings.h"
#include "platform/Failure.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ReadText;
using test::WriteText;

// The window's view of the values: ranges applied as its controls apply them.
std::vector<int> Shown(const SettingValues& v) {
  // Order matches the shown vectors below: autoreplace, quality, can-upsize, the four mode flags,
  // resolution, percent, width and height. The clamps show quality 1 to 100, percent up to 999 and
  // sizes 10 to 9999, as the out-of-range case traces.
  return {v[kAutoreplace].Number,
          kQualityRange.Clamp(v[kQuality].Number),
          v[kCanUpSize].Number,
          v[kIsResolution].Number,
          v[kIsPercent].Number,
          v[kIsSize].Number,
          v[kIsMaximum].Number,
          ResolutionSelection(v[kResolution].Number),
          kPercentRange.Clamp(v[kPercent].Number),
          kSizeRange.Clamp(v[kSizeX].Number),
          kSizeRange.Clamp(v[kSizeY].Number)};
}

TEST(Settings, EdgeCasesOfStoredValues) {
  const struct {
    const char* guards;
    const char* content;  // nullptr: no file
    std::vector<int> shown;
  } cases[] = {
      {"no file: every default", nullptr, {0, 90, 0, 1, 0, 0, 0, 6, 50, 1024, 768}},
      {"out of range values are pulled in",
       "[PROCESS]\r\nQuality=0\r\n[RESIZE]\r\nPercent=1000\r\nSizeX=5\r\nSizeY=20000\r\n",
       {0, 1, 0, 1, 0, 0, 0, 6, 999, 10, 9999}},
      {"quality 250 shows 100",
       "[PROCESS]\r\nQuality=250\r\n",
       {0, 100, 0, 1, 0, 0, 0, 6, 50, 1024, 768}},
      {"hexadecimal values",
       "[PROCESS]\r\nQuality=0x50\r\n[RESIZE]\r\nPercent=$5A\r\n",
       {0, 80, 0, 1, 0, 0, 0, 6, 90, 1024, 768}},
      {"unreadable values give defaults",
       "[PROCESS]\r\nQuality=9O\r\nAutoreplace=yes\r\n",
       {0, 90, 0, 1, 0, 0, 0, 6, 50, 1024, 768}},
      {"2 is true",
       "[RESIZE]\r\nIsResolution=0\r\nIsPercent=2\r\n",
       {0, 90, 0, 0, 1, 0, 0, 6, 50, 1024, 768}},
      {"no mode", "[RESIZE]\r\nIsResolution=0\r\n", {0, 90, 0, 0, 0, 0, 0, 6, 50, 1024, 768}},
      {"two modes stored",
       "[RESIZE]\r\nIsResolution=0\r\nIsSize=1\r\nIsMaximum=1\r\n",
       {0, 90, 0, 0, 0, 1, 1, 6, 50, 1024, 768}},
      {"resolution 12 is no selection",
       "[RESIZE]\r\nResolution=12\r\n",
       {0, 90, 0, 1, 0, 0, 0, -1, 50, 1024, 768}},
      {"resolution -5 is no selection",
       "[resize]\r\nresolution=-5\r\n",
       {0, 90, 0, 1, 0, 0, 0, -1, 50, 1024, 768}},
  };
  // Removing the file each round keeps a previous case's content from reaching the next one, since
  // one folder serves all cases.
  TempDir dir;
  for (const auto& c : cases) {
    fs::remove(dir / "imbrix.ini");
    if (c.content != nullptr) WriteText(dir / "imbrix.ini", c.content);
    EXPECT_EQ(Shown(ReadSettings(ProfileFile(dir / "imbrix.ini"))), c.shown) << c.guards;
  }
}

// The path cannot exist, so every value is a default before source and target are set.
SettingValues SampleValues() {
  SettingValues values = ReadSettings(ProfileFile("/nonexistent/imbrix.ini"));
  values[kSource].Text = "D:\\Photos\\Holiday";
  values[kTarget].Text = "D:\\Photos\\Small";
  return values;
}

TEST(Settings, FirstSaveWritesTheSampleFile) {
  TempDir dir;
  ProfileFile file(dir / "imbrix.ini");
  WriteSettings(file, SampleValues());
  // A first save writes all three sections in a fixed order, with CRLF after every line including
  // the last.
  EXPECT_EQ(ReadText(file.Path()),
            "[DIRECTORIES]\r\nSource=D:\\Photos\\Holiday\r\nTarget=D:\\Photos\\Small\r\n"
            "[PROCESS]\r\nAutoreplace=0\r\nQuality=90\r\nCanUpSize=0\r\n"
            "[RESIZE]\r\nIsResolution=1\r\nIsPercent=0\r\nIsSize=0\r\nIsMaximum=0\r\n"
            "Resolution=6\r\nPercent=50\r\nSizeX=1024\r\nSizeY=768\r\n");
  EXPECT_EQ(ReadSettings(file), SampleValues());
}

TEST(Settings, SaveKeepsUnknownLinesTrailingBackslashAndLetterCase) {
  TempDir dir;
  ProfileFile file(dir / "imbrix.ini");
  WriteText(file.Path(),
            "[directories]\r\nsource=/old\r\nMine=keep\r\n[Extra]\r\nx=y\r\n[RESIZE]\r\n"
            "Resolution=12");
  SettingValues values = ReadSettings(file);
  values[kSource].Text = "/photos/trailing\\";
  // A stored 12 reads back as 12 but is no selection; this line turns it into -1 before writing,
  // which is why the file ends up with Resolution=-1.
  values[kResolution].Number = ResolutionSelection(values[kResolution].Number);
  WriteSettings(file, values);
  const std::string after = ReadText(file.Path());
  // Lowercase section and key names and the unknown key Mine survive. The missing Target is
  // appended at the end of its section, and the file's lack of a final CRLF is made up.
  EXPECT_EQ(after.rfind("[directories]\r\nsource=/photos/trailing\\\r\nMine=keep\r\nTarget=\r\n"
                        "[Extra]\r\nx=y\r\n[RESIZE]\r\nResolution=-1\r\n",
                        0),
            0u)
      << after;
  EXPECT_EQ(ReadSettings(file)[kSource].Text, "/photos/trailing\\");
}

// A read-only file must fail at its first key and stay as it was; root ignores the mode bits, so
// the save runs as an unprivileged user.
TEST(Settings, ReadOnlyFileFailsWithThePathAndStaysIntact) {
  TempDir dir;
  // The folder is opened to everyone, so the unprivileged child is stopped only by the file's own
  // 0444 mode.
  fs::permissions(dir.Path(), fs::perms(0777));
  const std::string path = dir / "imbrix.ini";
  WriteText(path, "[DIRECTORIES]\r\nSource=/keep\r\n");
  fs::permissions(path, fs::perms(0444));
  EXPECT_TRUE(test::InChildProcess([&path] {
    // A root child that cannot drop to the unprivileged user returns false, failing the test
    // instead of passing on mode bits root would ignore.
    if (geteuid() == 0 && !test::BecomeNobody()) return false;
    ProfileFile file(path);
    try {
      WriteSettings(file, SampleValues());
    } catch (const Failure& failure) {
      return std::string(failure.what()) == "Unable to write to " + path;
    }
    return false;
  }));
  EXPECT_EQ(ReadText(path), "[DIRECTORIES]\r\nSource=/keep\r\n");
}

// A disk that fills while the file is rewritten: the old file stays whole.
TEST(Settings, FullDiskDuringTheSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "imbrix.ini";
  const std::string old = "[DIRECTORIES]\r\nSource=" + std::string(900, 's') + "\r\n";
  WriteText(path, old);
  EXPECT_TRUE(test::InChildProcess([&path] {
    // The roughly 925-byte old file fits under the 1024-byte limit; the 2000-character source
    // below does not.
    test::LimitFileSize(1024);
    ProfileFile file(path);
    SettingValues values = SampleValues();
    values[kSource].Text = std::string(2000, 'n');  // the rewrite does not fit
    try {
      WriteSettings(file, values);
    } catch (const Failure& failure) {
      return std::string(failure.what()) == "Unable to write to " + path;
    }
    return false;
  }));
  EXPECT_EQ(ReadText(path), old);
  // Exactly one entry remains, so the failed save left no other file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(RoundHalfEven, NumericEditValues) {
  // Halves go to the even neighbour: 1024.5 gives 1024 and 1023.5 also gives 1024; other fractions
  // round to the nearest whole number.
  EXPECT_EQ(RoundHalfEven(1024.5L), 1024);
  EXPECT_EQ(RoundHalfEven(1023.5L), 1024);
  EXPECT_EQ(RoundHalfEven(767.4L), 767);
  EXPECT_EQ(RoundHalfEven(10.6L), 11);
}

}  // namespace
}  // namespace imbrix

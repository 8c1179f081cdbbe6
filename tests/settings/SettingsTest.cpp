/*
 * Checks how the window's settings are read from and written to the profile file. The tests cover
 * defaults and the clamping of stored values, and the exact bytes of a first save. They also cover
 * keeping unknown lines, key letter case and a trailing backslash across a rewrite, a failed save
 * on a read-only file, and half-to-even rounding of sizes. Each test writes a file in a fresh
 * `TempDir` and goes through a `ProfileFile` with `ReadSettings` and `WriteSettings`.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Failure.h"
#include "settings/Settings.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ReadText;
using test::WriteText;

// The values as one row: auto-replace, quality, can enlarge, mode (-1: none, else the index of
// its radio button), resolution index, percent, width, height.
std::vector<int> Row(const Settings& v) {
  // Bools become 0 or 1 and a missing mode becomes -1, so a whole set of values compares as one
  // vector.
  return {v.AutoReplace,
          v.Quality,
          v.Sizing.CanEnlarge,
          v.Sizing.Mode ? static_cast<int>(*v.Sizing.Mode) : -1,
          v.Sizing.ResolutionIndex,
          static_cast<int>(v.Sizing.Percent),
          static_cast<int>(v.Sizing.SizeX),
          static_cast<int>(v.Sizing.SizeY)};
}

// The expected rows trace the reader's rules. Quality 0 becomes 1, percent 1000 becomes 999, width
// 5 becomes 10 and height 20000 becomes 9999. `0x50` reads as 80 and `$5A` as 90. `9O` and `yes`
// fall back to defaults. 2 and -1 count as true. With both `IsSize` and `IsMaximum`, the later
// one, index 3, wins. Resolution 12 or -5 means no selection. Lower-case section and key names
// still match.
TEST(Settings, EdgeCasesOfStoredValues) {
  const struct {
    const char* guards;
    const char* content;  // nullptr: no file
    std::vector<int> read;
  } cases[] = {
      {"no file: every default", nullptr, {0, 90, 0, 0, 6, 50, 1024, 768}},
      {"out of range values are pulled in",
       "[PROCESS]\r\nQuality=0\r\n[RESIZE]\r\nPercent=1000\r\nSizeX=5\r\nSizeY=20000\r\n",
       {0, 1, 0, 0, 6, 999, 10, 9999}},
      {"quality 250 shows 100", "[PROCESS]\r\nQuality=250\r\n", {0, 100, 0, 0, 6, 50, 1024, 768}},
      {"hexadecimal values",
       "[PROCESS]\r\nQuality=0x50\r\n[RESIZE]\r\nPercent=$5A\r\n",
       {0, 80, 0, 0, 6, 90, 1024, 768}},
      {"unreadable values give defaults",
       "[PROCESS]\r\nQuality=9O\r\nAutoreplace=yes\r\n",
       {0, 90, 0, 0, 6, 50, 1024, 768}},
      {"2 is true",
       "[PROCESS]\r\nAutoreplace=2\r\nCanUpSize=-1\r\n[RESIZE]\r\nIsResolution=0\r\nIsPercent="
       "2\r\n",
       {1, 90, 1, 1, 6, 50, 1024, 768}},
      {"no mode", "[RESIZE]\r\nIsResolution=0\r\n", {0, 90, 0, -1, 6, 50, 1024, 768}},
      {"the last of two modes wins",
       "[RESIZE]\r\nIsResolution=0\r\nIsSize=1\r\nIsMaximum=1\r\n",
       {0, 90, 0, 3, 6, 50, 1024, 768}},
      {"resolution 12 is no selection",
       "[RESIZE]\r\nResolution=12\r\n",
       {0, 90, 0, 0, -1, 50, 1024, 768}},
      {"resolution -5 is no selection",
       "[resize]\r\nresolution=-5\r\n",
       {0, 90, 0, 0, -1, 50, 1024, 768}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Each case starts without a file; removing a file that is absent returns false rather than
    // throwing.
    fs::remove(dir / "imbrix.ini");
    if (c.content != nullptr) WriteText(dir / "imbrix.ini", c.content);
    EXPECT_EQ(Row(ReadSettings(ProfileFile(dir / "imbrix.ini"))), c.read) << c.guards;
  }
}

Settings SampleValues() {
  Settings values;
  values.SourceDir = "D:\\Photos\\Holiday";
  values.TargetDir = "D:\\Photos\\Small";
  return values;
}

TEST(Settings, FirstSaveWritesTheSampleFile) {
  TempDir dir;
  ProfileFile file(dir / "imbrix.ini");
  WriteSettings(file, SampleValues());
  // A first save writes every key in a fixed order, with resolution mode 1 and index 6 as
  // defaults.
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
  Settings values = ReadSettings(file);
  values.SourceDir = "/photos/trailing\\";
  WriteSettings(file, values);
  const std::string after = ReadText(file.Path());
  // `rfind` from position 0 is a starts-with test. The lower-case names and `Mine=keep` are kept,
  // `Target` is added inside the same section, and the unreadable `Resolution=12` is stored as -1.
  EXPECT_EQ(after.rfind("[directories]\r\nsource=/photos/trailing\\\r\nMine=keep\r\nTarget=\r\n"
                        "[Extra]\r\nx=y\r\n[RESIZE]\r\nResolution=-1\r\n",
                        0),
            0u)
      << after;
  EXPECT_EQ(ReadSettings(file).SourceDir, "/photos/trailing\\");
}

// A read-only file must fail at its first key and stay as it was; root ignores the mode bits, so
// the save runs as an unprivileged user.
TEST(Settings, ReadOnlyFileFailsWithThePathAndStaysIntact) {
  TempDir dir;
  // Opens the folder to every user so the unprivileged user that runs the save can reach the file.
  fs::permissions(dir.Path(), fs::perms(0777));
  const std::string path = dir / "imbrix.ini";
  WriteText(path, "[DIRECTORIES]\r\nSource=/keep\r\n");
  fs::permissions(path, fs::perms(0444));  // on Windows: the read-only attribute
  const auto saveFails = [&path] {
    ProfileFile file(path);
    try {
      WriteSettings(file, SampleValues());
    } catch (const Failure& failure) {
      // The failure message must name exactly the path that could not be written.
      return std::string(failure.what()) == "Unable to write to " + path;
    }
    return false;
  };
  // `AsBoundUser` runs the save as an unprivileged user and returns whether the save failed as
  // expected.
  EXPECT_TRUE(test::AsBoundUser(saveFails));
  EXPECT_EQ(ReadText(path), "[DIRECTORIES]\r\nSource=/keep\r\n");
}

TEST(Settings, NumbersAreStoredRoundedHalfToEven) {
  TempDir dir;
  ProfileFile file(dir / "imbrix.ini");
  Settings values;
  // 1024.5 stays 1024 because 1024 is even, and 1023.5 goes up to 1024.
  values.Sizing.SizeX = 1024.5L;
  values.Sizing.SizeY = 1023.5L;
  WriteSettings(file, values);
  const Settings read = ReadSettings(file);
  EXPECT_EQ(read.Sizing.SizeX, 1024);
  EXPECT_EQ(read.Sizing.SizeY, 1024);
}

TEST(RoundHalfEven, NumericEditValues) {
  EXPECT_EQ(RoundHalfEven(1024.5L), 1024);
  EXPECT_EQ(RoundHalfEven(1023.5L), 1024);
  // Values that are not halves round to the nearest whole number.
  EXPECT_EQ(RoundHalfEven(767.4L), 767);
  EXPECT_EQ(RoundHalfEven(10.6L), 11);
}

}  // namespace
}  // namespace imbrix

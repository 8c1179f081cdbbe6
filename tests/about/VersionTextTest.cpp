/*
 * Tests how a file's version text is read from a fixed-size version block: blocks made by a build,
 * UTF-16 and 8-bit keys placed by hand, and whole files scanned for the block. Built runs
 * BuildVersionBlock through FindVersionBlock to get a block as a real build lays it out, while
 * WideKeyAt and NarrowKeyAt put a key at a chosen byte to probe the reader's limits.
 * ReadBlockVersion splits the text into a number and a suffix, and each case compares both after
 * they have been seeded with a stale value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "about/VersionText.h"
#include "platform/ExecutablePath.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

// Fails the calling test if the built bytes hold no recognisable block; in that case the zeroed
// block is returned.
VersionBlock Built(const std::string& fileVersion) {
  VersionBlock block{};
  EXPECT_TRUE(FindVersionBlock(
      BuildVersionBlock({1, 0, 2, 3}, {{"CompanyName", "Somebody"}, {"FileVersion", fileVersion}}),
      block));
  return block;
}

// A UTF-16 key at byte p, its value at the next 4-byte boundary.
VersionBlock WideKeyAt(long p, const std::string& key, const std::string& value) {
  VersionBlock block{};
  long at = p;
  for (const char c : key) {
    // A key that runs past the end of the block is left cut short, with no value after it.
    if (at >= static_cast<long>(block.size())) return block;
    block[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c);
    at += 2;
  }
  // Skips the key's zero terminator, then rounds up to a multiple of 4: an 11-character key at 900
  // ends at 922, the terminator takes it to 924, which is already aligned; at 901 the same steps
  // give 928.
  at += 2;
  at = (at + 3) / 4 * 4;
  for (const char c : value) {
    // A value character is written only while both of its bytes fit, so the value is cut at the
    // end of the block, with the high byte left zero.
    if (at + 1 >= static_cast<long>(block.size())) break;
    block[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(c);
    at += 2;
  }
  return block;
}

// Writes FileVersion, a zero byte and the value as single-byte text at byte p; p must leave room
// for the whole text, because memcpy does no bounds check.
VersionBlock NarrowKeyAt(long p, const std::string& value) {
  VersionBlock block{};
  const std::string text = std::string("FileVersion") + '\0' + value;
  std::memcpy(block.data() + p, text.data(), text.size());
  return block;
}

TEST(ReadBlockVersion, Cases) {
  const struct {
    const char* guards;
    VersionBlock block;
    bool found;
    std::string number, suffix;
  } cases[] = {
      {"worked example", Built("1.0.2.3"), true, "1.0", "   compilation 2.3"},
      {"one dot", Built("2.5"), true, "2.5", ""},
      {"only the first 20 characters count", Built("12.34.5678901234567890123"), true, "12.34",
       "   compilation 56789012345678"},
      {"a dot beyond 20 characters is not seen", Built("1.2345678901234567890.5"), true,
       "1.234567890123456789", ""},
      {"second dot as the last character", Built("1.2."), true, "1.2.", ""},
      {"key at byte 900 is found", WideKeyAt(900, "FileVersion", "3.1.4"), true, "3.1",
       "   compilation 4"},
      {"key at byte 901 is not", WideKeyAt(901, "FileVersion", "3.1.4"), false, "", ""},
      {"key in other letter case", WideKeyAt(100, "Fileversion", "3.1.4"), false, "", ""},
      {"8-bit block", NarrowKeyAt(40, "1.0.2.3"), true, "1.0.2", ""},
      {"8-bit block with too few dots", NarrowKeyAt(40, "1.0.2"), false, "", ""},
      {"block ends right after the key", WideKeyAt(890, "FileVersion", ""), true, "", ""},
      {"empty block", VersionBlock{}, false, "", ""},
  };
  for (const auto& c : cases) {
    // Seeding both outputs with "stale" shows that every case writes them, including the cases
    // that are not found.
    std::string number = "stale", suffix = "stale";
    EXPECT_EQ(ReadBlockVersion(c.block, 3, number, suffix), c.found) << c.guards;
    EXPECT_EQ(number, c.number) << c.guards;
    EXPECT_EQ(suffix, c.suffix) << c.guards;
  }
}

TEST(ReadWideText, StopsAtZeroAndReadsZerosPastTheBlock) {
  VersionBlock block = WideKeyAt(990, "ABCDEFGH", "");  // cut by the block's end
  // Only five characters fit before the end of the block, and reading past the end meets zeros, so
  // the text stops there. The count caps the length, and a start beyond the block gives empty
  // text.
  EXPECT_EQ(ReadWideText(block, 990, 100), "ABCDE");
  EXPECT_EQ(ReadWideText(block, 990, 3), "ABC");
  EXPECT_EQ(ReadWideText(block, 990, 0), "");
  EXPECT_EQ(ReadWideText(block, 5000, 10), "");
}

TEST(ReadFileVersion, FindsTheBlockInAnyFile) {
  test::TempDir dir;
  std::vector<std::uint8_t> file(5000, 0x90);  // as if inside a Windows executable's resources
  const auto block = BuildVersionBlock({4, 2, 0, 7}, {{"FileVersion", "4.2.0.7"}});
  // The block starts at an odd offset, so the search cannot depend on alignment.
  std::copy(block.begin(), block.end(), file.begin() + 3001);
  test::WriteBytes(dir / "app.exe", file);
  std::string number, suffix;
  EXPECT_TRUE(ReadFileVersion(dir / "app.exe", 3, number, suffix));
  EXPECT_EQ(number + suffix, "4.2   compilation 0.7");
  test::WriteBytes(dir / "plain", std::vector<std::uint8_t>(2000, 1));
  // A file without a block and a file that does not exist both report false.
  EXPECT_FALSE(ReadFileVersion(dir / "plain", 3, number, suffix));
  EXPECT_FALSE(ReadFileVersion(dir / "missing", 3, number, suffix));
}

// Requires the test binary itself to carry a version block that matches the project's version
// text.
TEST(ReadFileVersion, OurOwnExecutableCarriesTheProjectVersion) {
  std::string number, suffix;
  ASSERT_TRUE(ReadFileVersion(ExecutablePath(), 3, number, suffix));
  EXPECT_EQ(number + suffix, IMBRIX_TEST_VERSION_TEXT);
}

}  // namespace
}  // namespace imbrix

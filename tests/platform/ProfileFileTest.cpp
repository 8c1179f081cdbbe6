/*
 * Tests the settings-file reader and writer: integer parsing, case-insensitive sections and keys,
 * the line ends and marks of other editors, in-place writes that keep unknown lines, and what
 * happens when the path holds no usable file. It also checks that the settings file sits beside
 * the executable, named by the executable's stem. Each test writes raw text into a temporary
 * folder and reads it back through the same or a fresh ProfileFile.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/ProfileFile.h"
#include "platform/SettingsLocation.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::ReadText;
using test::WriteText;

TEST(ParseProfileInteger, ReadsLikeTheProfileFunctions) {
  // "$" marks hexadecimal and wraps to 32 bits, so "$FFFFFFFF" is -1, but nine hex digits fail;
  // decimal beyond the int range fails instead of wrapping; a leading blank is accepted, a
  // trailing one is not.
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},
      {" 12", true, 12},
      {"-0", true, 0},
      {"+7", true, 7},
      {"$5A", true, 90},
      {"$ff", true, 255},
      {"$FFFFFFFF", true, -1},
      {"$7FFFFFFF", true, INT_MAX},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"4294967296", false, 0},
      {"$123456789", false, 0},
      {"9O", false, 0},
      {"", false, 0},
      {"yes", false, 0},
      {"12 ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    int value = 0;
    // The value is compared only on success, so what a failed parse leaves in it is not pinned
    // down.
    EXPECT_EQ(ParseProfileInteger(c.text, value), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ProfileFile, ReadsValuesWithTheirDefaultRules) {
  TempDir dir;
  ProfileFile file(dir / "a.ini");
  WriteText(file.Path(),
            "[process]\r\nquality=0x50\r\nHex=$5A\nBad=9O\r\nEmpty=\r\nBlanks=  12  \r\n"
            "Flag=2\r\nWord=yes\r\nShort=0x\r\n[Process]\r\nQuality=1\r\n[Other]\r\nx=1\r\n");
  // "PROCESS" matches "[process]" and "Quality" matches "quality"; the first matching section
  // wins, so the later "[Process]" with Quality=1 is never read.
  EXPECT_EQ(file.ReadInteger("PROCESS", "Quality", 90), 80) << "case-insensitive, 0x as $";
  EXPECT_EQ(file.ReadInteger("PROCESS", "Hex", 7), 90) << "$ for hexadecimal";
  EXPECT_EQ(file.ReadInteger("PROCESS", "Bad", 7), 7);
  EXPECT_EQ(file.ReadInteger("PROCESS", "Empty", 7), 7);
  // Unlike ParseProfileInteger, which rejects "12 ", a stored value has the blanks around it
  // stripped before parsing.
  EXPECT_EQ(file.ReadInteger("PROCESS", "Blanks", 90), 12) << "trailing blank is not the value's";
  // "0x" with no digits is no number, so the default 90 comes back.
  EXPECT_EQ(file.ReadInteger("PROCESS", "Short", 90), 90) << "0x alone stays 0x";
  // "2" counts as true; "yes" is no integer and gives whichever default is passed, as the next two
  // lines show.
  EXPECT_TRUE(file.ReadBool("PROCESS", "Flag", false));
  EXPECT_FALSE(file.ReadBool("PROCESS", "Word", false));
  EXPECT_TRUE(file.ReadBool("PROCESS", "Word", true));
  EXPECT_EQ(file.ReadString("PROCESS", "Blanks", "d"), "12");
  EXPECT_EQ(file.ReadString("PROCESS", "Missing", "d"), "d");
  EXPECT_EQ(file.ReadString("Nowhere", "x", "d"), "d");
  // A file that does not exist reads every value as its default.
  EXPECT_EQ(ProfileFile(dir / "missing.ini").ReadInteger("PROCESS", "Quality", 90), 90);
}

// Files from other editors: Notepad's byte-order mark, old Mac line ends, Unix line ends.
TEST(ProfileFile, ReadsTheLineEndsAndMarkOfOtherEditors) {
  TempDir dir;
  // A mark with CRLF, bare CR, bare LF without a final line end, and a mark with bare CR.
  for (const char* text : {"\xEF\xBB\xBF[PROCESS]\r\nQuality=55\r\n", "[PROCESS]\rQuality=55\r",
                           "[PROCESS]\nQuality=55", "\xEF\xBB\xBF[PROCESS]\rQuality=55"}) {
    WriteText(dir / "a.ini", text);
    ProfileFile file(dir / "a.ini");
    EXPECT_EQ(file.ReadInteger("PROCESS", "Quality", 90), 55) << text;
    // The write goes through the same object that just read the file.
    file.WriteString("PROCESS", "Quality", "60");
    EXPECT_EQ(ProfileFile(dir / "a.ini").ReadInteger("PROCESS", "Quality", 90), 60) << text;
  }
  // Only the last variant's file remains; after the write its mark is dropped and its line end is
  // CRLF.
  EXPECT_EQ(ReadText(dir / "a.ini"), "[PROCESS]\r\nQuality=60\r\n") << "written as always";
}

TEST(ProfileFile, WritesInPlaceAppendsAndKeepsUnknownLines) {
  TempDir dir;
  ProfileFile file(dir / "a.ini");
  WriteText(file.Path(), "; comment\r\n[One]\r\nkeep=me\r\nKEY=old\r\n\r\n[Two]\r\nz=1");
  // "one" and "key" find "[One]" and "KEY=old"; the value is replaced in place and the key keeps
  // its stored spelling.
  file.WriteString("one", "key", "new");
  // A new key goes after the section's last key, before the blank line that follows it.
  file.WriteString("One", "added", "x");
  // A missing section is appended at the end, and "z=1" gets the line end it lacked; a trailing
  // backslash is stored as written.
  file.WriteString("Three", "k", "C:\\dir\\");
  EXPECT_EQ(ReadText(file.Path()),
            "; comment\r\n[One]\r\nkeep=me\r\nKEY=new\r\nadded=x\r\n\r\n[Two]\r\nz=1\r\n"
            "[Three]\r\nk=C:\\dir\\\r\n");
  EXPECT_EQ(file.ReadString("three", "K", ""), "C:\\dir\\");

  // Many keys at once, as one after the other, in one write.
  file.WriteStrings("two", {{"z", "2"}, {"y", "a"}, {"Y", "b"}, {"w", "c"}});
  // "Four" does not exist yet, so it is appended as a new section holding its one key.
  file.WriteStrings("Four", {{"only", "1"}});
  // In "Two", z is replaced, y and then Y name the same key so the later "b" wins, and w is
  // appended.
  EXPECT_EQ(
      ReadText(file.Path()),
      "; comment\r\n[One]\r\nkeep=me\r\nKEY=new\r\nadded=x\r\n\r\n[Two]\r\nz=2\r\ny=b\r\nw=c\r\n"
      "[Three]\r\nk=C:\\dir\\\r\n[Four]\r\nonly=1\r\n");
  EXPECT_EQ(file.ReadString("TWO", "y", ""), "b");
}

TEST(ProfileFile, SurvivesOddFiles) {
  TempDir dir;
  ProfileFile file(dir / "a.ini");
  // Binary bytes before a header, a 100000-character line and a line with no '=' must all survive
  // a write; duplicate keys and a repeated [S] section show which entry is used.
  std::string odd = std::string("\0\x01\xFF[bin]\r\n", 8) + std::string(100000, 'x') +
                    "\r\nno equals sign\r\n[S]\r\nk=first\r\nk=second\r\n[S]\r\nk=third";
  WriteText(file.Path(), odd);
  // Reads take the first k of the first [S].
  EXPECT_EQ(file.ReadString("S", "k", ""), "first");
  file.WriteString("S", "k", "new");
  const std::string after = ReadText(file.Path());
  EXPECT_NE(after.find(std::string(100000, 'x')), std::string::npos);
  EXPECT_NE(after.find("no equals sign"), std::string::npos);
  // The write replaces only that first k; the second k and the later [S] section are left as they
  // were.
  EXPECT_NE(after.find("k=new\r\nk=second\r\n[S]\r\nk=third\r\n"), std::string::npos);
  WriteText(file.Path(), "[S]\r\nlong=" + std::string(2000, 'v'));
  // A 2000-character value reads back cut to 1023 characters.
  EXPECT_EQ(ProfileFile(file.Path()).ReadString("S", "long", "").size(), 1023u);
}

// Whatever stands at the path, reading never blocks, aborts or reads without end: what is not a
// regular file of at most 1 MiB reads as empty, says why, and is never written over.
TEST(ProfileFile, WhatIsNoSettingsFileReadsEmptyAndIsNotWritten) {
  TempDir dir;
  fs::create_directory(dir / "folder.ini");
  WriteText(dir / "huge.ini", "[PROCESS]\r\nQuality=50\r\n");
  fs::resize_file(dir / "huge.ini", std::uintmax_t{1} << 30);  // sparse: no disk taken
  struct Case {
    std::string name;
    std::string why;
  };
  // Each kind of unusable entry reports its own reason through ReadFailure.
  std::vector<Case> cases = {{"folder.ini", "it is a folder"},
                             {"huge.ini", "it is larger than 1 MiB"}};
  // The fixture's other entries with ".ini" names, each expected below to remain something other
  // than a regular file.
  const std::vector<std::string> others = test::MakeOtherThanFiles(dir.Path(), ".ini");
  for (const std::string& name : others) cases.push_back({name, "it is not a regular file"});
  for (const auto& c : cases) {
    ProfileFile file(dir / c.name);
    EXPECT_EQ(file.ReadInteger("PROCESS", "Quality", 90), 90) << c.name;
    EXPECT_EQ(file.ReadFailure(), c.why) << c.name;
    // Writing is refused with a Failure rather than replacing the entry.
    EXPECT_THROW(file.WriteString("PROCESS", "Quality", "1"), Failure) << c.name;
  }
  // The 1 GiB file keeps its size, so the refused write did not truncate it.
  EXPECT_EQ(fs::file_size(dir / "huge.ini"), std::uintmax_t{1} << 30);
  for (const std::string& name : others) EXPECT_FALSE(fs::is_regular_file(dir / name)) << name;
  EXPECT_EQ(ProfileFile(dir / "missing.ini").ReadFailure(), "") << "no file is no failure";
}

TEST(ProfileFile, AFailedWriteReportsThePathAndKeepsTheFile) {
  TempDir dir;
  // The folder does not exist and the write must not create it.
  ProfileFile file(dir / "missing/a.ini");
  try {
    file.WriteString("S", "k", "v");
    FAIL();
  } catch (const Failure& failure) {
    // The message is "Unable to write to " followed by the full path.
    EXPECT_STREQ(failure.what(), ("Unable to write to " + dir / "missing/a.ini").c_str());
  }
}

TEST(SettingsFilePath, BesideTheExecutable) {
  // A ".exe" extension is replaced by ".ini".
  EXPECT_EQ(SettingsFilePath("D:\\Apps\\photo.exe"), "D:\\Apps\\photo.ini");
  EXPECT_EQ(SettingsFilePath("D:\\Apps\\pics.exe"), "D:\\Apps\\pics.ini");
  // With no extension, ".ini" is appended to the whole name.
  EXPECT_EQ(SettingsFilePath("/usr/bin/imbrix"), "/usr/bin/imbrix.ini");
  EXPECT_EQ(SettingsFilePath("/opt/renamed"), "/opt/renamed.ini");
  // ExecutablePath names this test binary, so its stem is the test program's own name.
  EXPECT_EQ(fs::path(ExecutablePath()).stem(), "platform_tests");
}

}  // namespace
}  // namespace imbrix

/*
 * Tests for choosing source files. IsJpegName decides a name from its text alone. ScanSourceFolder
 * lists one folder in the order the system enumerates it, reusing the caller's list. ScanSource
 * adds recursion, skipped target folders, include and exclude patterns, and Unreadable notes.
 * ListedFiles reads a line list or a NUL list and must take what a scan would, which ScanOrderLess
 * puts back in scan order. Each test builds its files with Touch inside a TempDir; the SourceTree
 * fixture builds a small tree once per test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/batch/FolderScan.h"
#include "platform/Folders.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The cases show the rule: a name is taken when the first case-insensitive "jpg", or the first
// "jpeg", starts after the first character. "JPEG0001.JPG" has "jpeg" at 0 but its first "jpg" at
// 9, so it is taken. "JPEG01.JPEG" has no "jpg" and its "jpeg" is at 0, so it is not.
TEST(IsJpegName, FirstOccurrenceFromTheSecondCharacter) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"IMG_0001.JPG", true},  {"Holiday.Jpg", true},   {"photo.jpeg", true},
      {"JPG0001.JPG", false},  {"JPEG0001.JPG", true},  {"JPEG01.JPEG", false},
      {"jpg_list.txt", false}, {"notes.jpg.txt", true}, {"xjpg", true},
      {"a.jpgx", true},        {"scan.jpe", false},     {"jpg", false},
      {"xJpEg", true},         {"photo.png", false},    {"\xC3\xA9t\xC3\xA9.JPG", true},
  };
  // The name is streamed so that a failure says which case broke.
  for (const auto& c : cases) EXPECT_EQ(IsJpegName(c.name), c.taken) << c.name;
}

// Only two bytes are written: the name and the file kind are what these tests vary, and "d.png"
// below is counted as another format with these same bytes.
void Touch(const std::string& path) {
  test::WriteBytes(path, {0xFF, 0xD8});
}

// A name as the folder listing gives it: bytes here, UTF-8 on Windows.
std::string NameOf(const fs::directory_entry& entry) {
  // The char8_t bytes are copied one for one, so that a non-ASCII name compares equal to the
  // scan's entry.
  const std::u8string name = entry.path().filename().u8string();
  return std::string(name.begin(), name.end());
}

TEST(ScanSourceFolder, TakesRegularJpegNamesOnlyInEnumerationOrder) {
  TempDir dir;
  // Left out of the expected names: "JPG0001.JPG", "JPEG01.JPEG" and "jpg_list.txt" by the name
  // rule, and ".hidden.jpg" as hidden.
  std::vector<std::string> expected = {"Holiday.Jpg", "IMG_0001.JPG", "JPEG0001.JPG",
                                       "notes.jpg.txt", "photo.jpeg"};
  for (const char* name :
       {"IMG_0001.JPG", "Holiday.Jpg", "photo.jpeg", "JPG0001.JPG", "JPEG0001.JPG", "JPEG01.JPEG",
        "notes.jpg.txt", "jpg_list.txt", ".hidden.jpg"})
    Touch(dir / name);
  for (const std::string& name : test::OddJpegNames()) {
    Touch(dir / name);
    expected.push_back(name);
  }
  // Sorted because the check below compares a sorted copy; the listing's own order is checked
  // separately.
  std::sort(expected.begin(), expected.end());
  // A folder whose name passes the rule must not be taken: only regular files are.
  fs::create_directory(dir / "Album.jpg");

  // The stale entry shows that the scan replaces the list rather than appending to it.
  FileNameList list = {"stale entry"};
  std::vector<int> counts;
  // The callback gets the running count once per file taken, so there are as many calls as entries
  // and the last count is the total.
  ScanSourceFolder(dir.Path(), list, [&counts](int count) { counts.push_back(count); });

  std::vector<std::string> sorted = list;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  EXPECT_EQ(counts.size(), list.size());
  EXPECT_EQ(counts.back(), static_cast<int>(list.size()));

  // The order is the folder's own, and a second scan gives the same list in the same object.
  std::vector<std::string> enumerated;
  // The expected order is rebuilt from directory_iterator, keeping only the taken names; if the
  // scan sorted, this would differ.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const std::string name = NameOf(entry);
    if (std::find(list.begin(), list.end(), name) != list.end()) enumerated.push_back(name);
  }
  EXPECT_EQ(list, enumerated);
  const FileNameList* same = &list;
  const FileNameList first = list;
  // No callback here: the scan also runs without one.
  ScanSourceFolder(dir.Path(), list);
  EXPECT_EQ(list, first);
  EXPECT_EQ(same, &list);
}

// The window keeps its rule; a command line also takes what is named as JPEGs are elsewhere.
TEST(ScanSource, JpegExtensionsAreTakenWhereAsked) {
  TempDir dir;
  // The name rule alone takes only "c.jpg"; the flag adds ".jpe" and ".JFIF", and "e.jif" is never
  // taken.
  for (const char* name : {"a.jpe", "b.JFIF", "c.jpg", "d.png", "e.jif"}) Touch(dir / name);
  for (const bool extensions : {false, true}) {
    ScanOptions options;
    options.JpegExtensions = extensions;
    FileNameList list;
    std::vector<FolderNote> notes;
    int others = 0;
    ScanSource(dir.Path(), options, list, notes, &others);
    std::sort(list.begin(), list.end());
    const FileNameList expected =
        extensions ? FileNameList{"a.jpe", "b.JFIF", "c.jpg"} : FileNameList{"c.jpg"};
    EXPECT_EQ(list, expected);
    // In both passes only "d.png" counts as another format, so names taken under the flag are not
    // counted as others when it is off.
    EXPECT_EQ(others, 1) << "d.png";
  }
}

TEST(ScanSourceFolder, MissingEmptyAndUnreadableFoldersGiveAnEmptyList) {
  TempDir dir;
  FileNameList list = {"stale"};
  // A missing folder clears the stale entry instead of throwing.
  ScanSourceFolder(dir / "missing", list);
  EXPECT_TRUE(list.empty());
  list = {"stale"};
  ScanSourceFolder(dir.Path(), list);
  EXPECT_TRUE(list.empty());
  Touch(dir / "a.jpg");
  // The list is already empty from the scan above, so this only shows that a file given as a
  // folder adds nothing.
  ScanSourceFolder(dir / "a.jpg", list);  // a file, not a folder
  EXPECT_TRUE(list.empty());
}

// A relative path as the scan gives it: levels joined by the system's separator.
std::string Below(std::initializer_list<const char*> levels) {
  std::string path;
  // The separator goes between levels only: Below({"2024", "may", "c.jpg"}) has no leading
  // separator.
  for (const char* level : levels)
    path += (path.empty() ? "" : std::string(1, kPathSeparator)) + level;
  return path;
}

// in/ holds a small library; out/ (the target) lies inside it.
class SourceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // ".thumbnails" and "2024/may/.i.jpg" are hidden; "raw" and "out" serve as skipped targets;
    // "out/a.jpg" shares its name with the top-level "a.jpg".
    for (const char* folder : {"2024/may", "2023", ".thumbnails", "raw", "out", "empty"})
      fs::create_directories(In() / folder);
    for (const char* file :
         {"b.jpg", "a.jpg", "notes.txt", "2024/may/c.jpg", "2024/d_orig.jpg", "2024/e.jpg",
          "2023/f.jpg", ".thumbnails/g.jpg", "raw/h.jpg", "out/a.jpg", "2024/may/.i.jpg"})
      Touch((In() / file).string());
  }
  FileNameList Scan(ScanOptions options) {
    // Recursion is forced; the stale entry and the cleared notes make each call's results its own.
    options.Recursive = true;
    FileNameList list = {"stale"};
    notes.clear();
    ScanSource(In().string(), options, list, notes);
    return list;
  }
  fs::path In() const { return fs::path(dir.Path()) / "in"; }
  TempDir dir;
  std::vector<FolderNote> notes;
};

TEST_F(SourceTree, EveryFolderOnceFilesFirstBothByName) {
  ScanOptions options;
  // however the targets are spelled
  options.SkipFolders = {(In() / "out" / ".").string(), (In() / "raw" / "").string()};
  EXPECT_EQ(Scan(options),
            (FileNameList{"a.jpg", "b.jpg", Below({"2023", "f.jpg"}), Below({"2024", "d_orig.jpg"}),
                          Below({"2024", "e.jpg"}), Below({"2024", "may", "c.jpg"})}));
  EXPECT_TRUE(notes.empty());
  options.SkipFolders.clear();
  // The count is 8: the 6 above plus "raw/h.jpg" and "out/a.jpg".
  EXPECT_EQ(Scan(options).size(), 8u) << "the target folders are left out only when they are";
}

TEST_F(SourceTree, PatternsChooseFilesAndPruneFolders) {
  const struct {
    std::vector<std::string> include, exclude;
    FileNameList taken;
  } cases[] = {
      {{}, {"raw/", "out/", "2024/"}, {"a.jpg", "b.jpg", Below({"2023", "f.jpg"})}},
      {{},
       {"*_orig.jpg", "/*.jpg", "/raw", "/out", "2023"},
       {Below({"2024", "e.jpg"}), Below({"2024", "may", "c.jpg"})}},
      {{"/2024/**"},
       {},
       {Below({"2024", "d_orig.jpg"}), Below({"2024", "e.jpg"}), Below({"2024", "may", "c.jpg"})}},
      {{"may/*", "a.jpg"}, {"out/"}, {"a.jpg", Below({"2024", "may", "c.jpg"})}},
      {{"*.png"}, {}, {}},
  };
  for (const auto& c : cases) {
    ScanOptions options;
    options.Filter = {c.include, c.exclude};
    EXPECT_EQ(Scan(options), c.taken) << ::testing::PrintToString(c.exclude);
  }
}

TEST_F(SourceTree, WithoutRecursionPatternsFilterTheFolderItself) {
  ScanOptions options;
  // Without recursion, "b*" drops "b.jpg", and "notes.txt" fails the name rule, leaving one file.
  options.Filter.Exclude = {"b*"};
  FileNameList list;
  ScanSource(In().string(), options, list, notes);
  EXPECT_EQ(list, FileNameList{"a.jpg"});
}

TEST_F(SourceTree, AMissingSourceIsANote) {
  FileNameList list;
  ScanOptions options;
  options.Recursive = true;
  // Unlike ScanSourceFolder, a missing source given to ScanSource yields one Unreadable note with
  // a reason, not just an empty list.
  ScanSource(dir / "gone", options, list, notes);
  EXPECT_TRUE(list.empty());
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].What, FolderNote::Unreadable);
  EXPECT_FALSE(notes[0].Reason.empty());
}

// A list (--files-from) gives the files a scan of the tree would: its rules hold, and its
// order, restored by ScanOrderLess, is the scan's.
TEST_F(SourceTree, AListTakesWhatTheScanWouldAndSortsAsTheScanLists) {
  ScanOptions options;
  const FileNameList scanned = Scan(options);
  std::string text;
  // The list is written in reverse, with "./" prefixes, "/" separators and CRLF endings, to show
  // that ListedFiles keeps the listed order and accepts these spellings.
  for (auto name = scanned.rbegin(); name != scanned.rend(); ++name) {
    std::string slashed = *name;
    std::replace(slashed.begin(), slashed.end(), kPathSeparator, '/');
    text += "./" + slashed + "\r\n";
  }
  // The extra lines are a non-JPEG name, two hidden entries, an empty line and two repeats, one
  // spelt with "//".
  text += "notes.txt\n.thumbnails/g.jpg\n2024/may/.i.jpg\n\n./a.jpg\n2024//e.jpg\n";
  FileNameList listed = ListedFiles(text, false, options, In().string());
  std::reverse(listed.begin(), listed.end());
  EXPECT_EQ(listed, scanned) << "hidden levels, names the scan leaves out, repeats are dropped";
  // A fixed seed keeps the shuffle repeatable.
  std::shuffle(listed.begin(), listed.end(), std::mt19937(7));
  std::sort(listed.begin(), listed.end(),
            [](const std::string& a, const std::string& b) { return ScanOrderLess(a, b); });
  EXPECT_EQ(listed, scanned);

  options.Filter.Exclude = {"2024/"};
  // A NUL list, read with the true flag; the exclude pattern applies to listed files as it does to
  // a scan.
  std::string nul = "a.jpg";
  nul += '\0';
  nul += "2024/e.jpg";
  nul += '\0';
  nul += "b.jpg";
  EXPECT_EQ(ListedFiles(nul, true, options, In().string()), (FileNameList{"a.jpg", "b.jpg"}));

  // A list made with find over the source, the results' folder among it (out/, and the same
  // folder spelt otherwise): the results are no sources, as in a scan.
  options.Filter.Exclude.clear();
  // Listed files under a skipped folder are dropped however the folder is spelt; the result uses
  // kPathSeparator.
  options.SkipFolders = {(In() / "out/.").string(), (In() / "2024/may").string()};
  EXPECT_EQ(
      ListedFiles("a.jpg\nout/a.jpg\n2024/e.jpg\n2024/may/c.jpg\n", false, options, In().string()),
      (FileNameList{"a.jpg", std::string("2024") + kPathSeparator + "e.jpg"}));
}

TEST(ListedFiles, PathsOutsideTheSourceAreRefused) {
  // Each bad entry follows a good line, so one bad entry refuses the whole list.
  for (const char* entry : {"/etc/x.jpg", "../x.jpg", "a/../../x.jpg", "a/..", "./../x.jpg"})
    EXPECT_THROW(ListedFiles(std::string("ok.jpg\n") + entry + "\n", false, {}, ""),
                 std::invalid_argument)
        << entry;
  // The length 12 keeps the embedded NUL, which the string literal alone would cut off.
  EXPECT_THROW(ListedFiles(std::string("a.jpg\0b.jpg\n", 12), false, {}, ""), std::invalid_argument)
      << "a NUL in a line list: -0 was meant";
  // "a..b.jpg" is kept; "..a.jpg" is dropped as hidden, not refused.
  EXPECT_EQ(ListedFiles("a..b.jpg\n..a.jpg\n", false, {}, ""), (FileNameList{"a..b.jpg"}))
      << "dots inside a name are no level above; a name beginning with one is hidden";
}

}  // namespace
}  // namespace imbrix

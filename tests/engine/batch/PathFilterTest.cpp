#include <gtest/gtest.h>

#include "engine/batch/PathFilter.h"
#include "platform/Folders.h"

namespace imbrix {
namespace {

TEST(PatternMatches, ReadsPatternsAsRsyncDoes) {
  const struct {
    const char* pattern;
    const char* path;
    bool folder;
    bool matches;
  } cases[] = {
      // Without "/": the last level only.
      {"*.jpg", "a.jpg", false, true},
      {"*.jpg", "2024/may/a.jpg", false, true},
      {"*.jpg", "a.jpg.txt", false, false},
      {"a?.jpg", "ab.jpg", false, true},
      {"a?.jpg", "a.jpg", false, false},
      {"raw", "2024/raw", true, true},
      {"raw", "2024/raw/a.jpg", false, false},
      // A trailing "/": folders only.
      {"raw/", "2024/raw", true, true},
      {"raw/", "raw", false, false},
      // A leading "/": from the source folder.
      {"/raw/", "raw", true, true},
      {"/raw/", "2024/raw", true, false},
      {"/2024/*.jpg", "2024/a.jpg", false, true},
      {"/2024/*.jpg", "2024/may/a.jpg", false, false},
      // "/" inside: the whole path or an end of it after a "/".
      {"may/*.jpg", "2024/may/a.jpg", false, true},
      {"may/*.jpg", "2024/maybe/a.jpg", false, false},
      {"ay/*.jpg", "2024/may/a.jpg", false, false},
      // "*" stops at "/", "**" does not.
      {"/*/a.jpg", "2024/a.jpg", false, true},
      {"/*/a.jpg", "2024/may/a.jpg", false, false},
      {"/**/a.jpg", "2024/may/a.jpg", false, true},
      {"2024/**", "2024/may/june/a.jpg", false, true},
      {"**/a*b.jpg", "x/a/ab.jpg", false, true},
      {"**/a*b.jpg", "x/a/a/c.jpg", false, false},
      // Sets.
      {"IMG_[0-9]*.jpg", "IMG_7.jpg", false, true},
      {"IMG_[0-9]*.jpg", "IMG_x.jpg", false, false},
      {"IMG_[!0-9]*.jpg", "IMG_x.jpg", false, true},
      {"[]]x", "]x", false, true},
      {"a[b", "a[b", false, true},  // an unclosed bracket is itself
      {"a[/]b", "a/b", false, false},
      // Patterns that would take long to backtrack take no time here.
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PatternMatches(c.pattern, c.path, c.folder), c.matches)
        << c.pattern << " on " << c.path;
}

TEST(PatternMatches, CaseCountsWhereTheSystemsNamesDo) {
  EXPECT_EQ(PatternMatches("*.jpg", "IMG_0001.JPG", false), kNamesIgnoreCase);
  EXPECT_EQ(PatternMatches("[a-c]*", "Bild.jpg", false), kNamesIgnoreCase);
}

TEST(PathFilter, ExcludingWinsAndIncludesTakeFilesOnly) {
  PathFilter filter;
  EXPECT_TRUE(filter.TakesFile("a.jpg"));
  filter.Include = {"*.jpg", "/keep/**"};
  filter.Exclude = {"*_orig.jpg", "raw/"};
  EXPECT_TRUE(filter.TakesFile("2024/a.jpg"));
  EXPECT_TRUE(filter.TakesFile("keep/a.JPG"));
  EXPECT_FALSE(filter.TakesFile("notes.txt"));
  EXPECT_FALSE(filter.TakesFile("keep/a_orig.jpg"));
  EXPECT_TRUE(filter.TakesFolder("2024"));  // includes do not keep a scan out of folders
  EXPECT_FALSE(filter.TakesFolder("2024/raw"));
  EXPECT_TRUE((PathFilter{{}, {"raw/"}}.TakesFile("raw")));  // "raw/" is for folders
}

}  // namespace
}  // namespace imbrix

// The journal of a run that replaces its own sources: what counts as finished after a crash.
#include <gtest/gtest.h>

#include "engine/batch/RunJournal.h"
#include "platform/Folders.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

using test::TempDir;

TEST(RunJournal, OnlyAResultThatTookItsPlaceIsFinished) {
  TempDir dir;
  const std::string folder = dir.Path();
  // A line end and a backslash where a name can hold them.
  const std::string odd =
      IsPathSeparator('\\') ? "odd name & more.jpg" : "line\nbreak\\and slash.jpg";
  // Blanks and tabs at the start of a name are part of it.
  const std::string blank = IsPathSeparator('\\') ? " blank.jpg" : " \t blank.jpg";
  const std::vector<std::uint8_t> result = {1, 2, 3, 4};
  const std::vector<std::uint8_t> original = {9, 9, 9, 9};
  {
    RunJournal journal(folder, "50 90");
    EXPECT_EQ(journal.Found(), RunJournal::Earlier::None);
    journal.Record("placed.jpg", result.data(), result.size());
    journal.Record(odd, result.data(), result.size());
    journal.Record(blank, result.data(), result.size());
    journal.Record("not placed.jpg", result.data(), result.size());  // a crash came between
  }
  test::WriteBytes(folder + kPathSeparator + "placed.jpg", result);
  test::WriteBytes(folder + kPathSeparator + odd, result);
  test::WriteBytes(folder + kPathSeparator + blank, result);
  test::WriteBytes(folder + kPathSeparator + "not placed.jpg", original);
  // A record cut short by the crash is no record.
  const std::string path = folder + kPathSeparator + RunJournal::kFileName;
  test::WriteText(path, test::ReadText(path) + "4 0123");

  RunJournal resumed(folder, "50 90");
  EXPECT_EQ(resumed.Found(), RunJournal::Earlier::Resumed);
  EXPECT_TRUE(resumed.Finished("placed.jpg", folder + kPathSeparator + "placed.jpg"));
  EXPECT_TRUE(resumed.Finished(odd, folder + kPathSeparator + odd));
  EXPECT_TRUE(resumed.Finished(blank, folder + kPathSeparator + blank));
  EXPECT_FALSE(resumed.Finished("not placed.jpg", folder + kPathSeparator + "not placed.jpg"));
  EXPECT_FALSE(resumed.Finished("missing.jpg", folder + kPathSeparator + "missing.jpg"));
  resumed.Remove();
  EXPECT_FALSE(FileExists(path));

  {
    RunJournal first(folder, "50 90");
    first.Record("placed.jpg", result.data(), result.size());
  }
  RunJournal other(folder, "25 90");
  EXPECT_EQ(other.Found(), RunJournal::Earlier::SetAside);
  EXPECT_FALSE(other.Finished("placed.jpg", folder + kPathSeparator + "placed.jpg"));
}

// A record cut short by a crash is left behind when the run goes on: the next record starts a
// line of its own.
TEST(RunJournal, ARecordCutShortIsNotGluedToTheNext) {
  TempDir dir;
  const std::string folder = dir.Path();
  const std::vector<std::uint8_t> result = {5, 6, 7};
  { RunJournal journal(folder, "50 90"); }
  const std::string path = folder + kPathSeparator + RunJournal::kFileName;
  test::WriteText(path, test::ReadText(path) + "3 01");
  test::WriteBytes(folder + kPathSeparator + "b.jpg", result);
  {
    RunJournal resumed(folder, "50 90");
    resumed.Record("b.jpg", result.data(), result.size());
  }
  RunJournal again(folder, "50 90");
  EXPECT_EQ(again.Found(), RunJournal::Earlier::Resumed);
  EXPECT_TRUE(again.Finished("b.jpg", folder + kPathSeparator + "b.jpg"));
}

}  // namespace
}  // namespace imbrix

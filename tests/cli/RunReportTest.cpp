/*
 * Checks the run report end to end. The CSV header must hold every column the option rows name.
 * JSON and CSV records must escape quotes, commas, line breaks and non-UTF-8 bytes as each format
 * needs. During a batch, a report must gain one record on disk as each file finishes. ProgressText
 * must lay out counts, rate and time left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "cli/BatchLines.h"
#include "cli/RunReport.h"
#include "engine/batch/OptionRows.h"
#include "tests/cli/BatchFixture.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;

// The columns an option row says show its effect are the report's.
TEST(RunReport, HasTheColumnsTheOptionRowsName) {
  // The leading comma lets the first column match the same ",name," search as every other column.
  const std::string header = std::string(",") + RunReport::kCsvHeader;
  int named = 0;
  for (const OptionRow& row : OptionRows()) {
    std::string columns = row.ReportColumns;
    // ReportColumns is split on ", ", and the first word of each piece is the column. Stepping two
    // past the end of the last piece takes the index beyond the size, which ends the loop.
    for (std::size_t at = 0; at < columns.size();) {
      std::size_t end = columns.find(", ", at);
      if (end == std::string::npos) end = columns.size();
      std::string column = columns.substr(at, end - at);
      column = column.substr(0, column.find(' '));  // "outcome (copied)": the column
      EXPECT_NE(header.find("," + column + ","), std::string::npos) << row.Name << ": " << column;
      ++named;
      at = end + 2;
    }
  }
  // Fails if the rows name fewer than three columns, so the test cannot pass by checking nothing.
  EXPECT_GE(named, 3);
}

TEST(RunReport, RecordsQuoteWhatTheirFormatsNeed) {
  FileResult written;
  written.Outcome = FileOutcome::Written;
  written.Sizes = {4000, 3000, 1155, 866};
  written.TargetPath = "out/a.jpg";
  written.BytesIn = 5000000;
  written.BytesOut = 210000;
  written.Quality = 90;
  written.Encodes = 1;
  written.Milliseconds = 151.26;
  // Left at its defaults apart from target and reason, so it reads as failed. Its unset numbers
  // become null in JSON and empty fields in CSV.
  FileResult failed;
  failed.TargetPath = "out/say \"cheese\", 2.jpg";
  failed.Reason = "Bad\nthings";
  const struct {
    std::string source;
    const FileResult* result;
    const char* json;
    const char* csv;
  } cases[] = {
      {"a.jpg", &written,
       "{\"source\":\"a.jpg\",\"target\":\"out/a.jpg\",\"source_width\":4000,"
       "\"source_height\":3000,\"width\":1155,\"height\":866,\"bytes_in\":5000000,"
       "\"bytes_out\":210000,\"quality\":90,\"encodes\":1,\"outcome\":\"written\",\"reason\":\"\","
       "\"ms\":151.3}"
       "\n",
       "a.jpg,out/a.jpg,4000,3000,1155,866,5000000,210000,90,1,written,,151.3\r\n"},
      {"say \"cheese\", 2.jpg", &failed,
       "{\"source\":\"say \\\"cheese\\\", 2.jpg\",\"target\":\"out/say \\\"cheese\\\", 2.jpg\","
       "\"source_width\":null,\"source_height\":null,\"width\":null,\"height\":null,"
       "\"bytes_in\":null,\"bytes_out\":null,\"quality\":null,\"encodes\":null,"
       "\"outcome\":\"failed\","
       "\"reason\":\"Bad\\u000athings\",\"ms\":0.0}\n",
       "\"say \"\"cheese\"\", 2.jpg\",\"out/say \"\"cheese\"\", 2.jpg\",,,,,,,,,failed,"
       "\"Bad\nthings\",0.0\r\n"},
      // Names are bytes on Linux: what is not UTF-8 cannot stand in JSON.
      {"caf\xE9 \xC3\xA9\xF0\x9F\x93\xB7.jpg", &failed,
       "{\"source\":\"caf\\ufffd \xC3\xA9\xF0\x9F\x93\xB7.jpg\",", nullptr},
  };
  for (const auto& c : cases) {
    const std::string json = RunReport::JsonRecord(c.source, *c.result);
    EXPECT_EQ(json.substr(0, std::strlen(c.json)), c.json);
    if (c.csv != nullptr) {
      EXPECT_EQ(RunReport::CsvRecord(c.source, *c.result), c.csv);
    }
  }
}

// Each record is in the file once its file has finished, in the run's order.
TEST_F(BatchRun, TheReportHoldsEveryFileAsItFinishes) {
  // Three photos, plus a file too short to be a JPEG, give four results. The old P1.jpg under
  // Replace Never is declined.
  MakePhotos(3);
  test::WriteBytes(dir / "in/Broken.jpg", {'n', 'o'});
  for (const char* name : {"report.jsonl", "report.CSV"}) {
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    test::WriteBytes(dir / "out/P1.jpg", {'o', 'l', 'd'});
    const std::string path = dir / name;
    RunReport report(path);
    std::vector<std::string> seen;
    test::FakeConsole console;
    struct Watch : BatchLines {
      using BatchLines::BatchLines;
      // The base call runs first, so the record is written before the file is read back.
      void FileFinished(std::size_t index, const FileResult& result) override {
        BatchLines::FileFinished(index, result);
        Seen->push_back(test::ReadText(Path));
      }
      std::vector<std::string>* Seen = nullptr;
      std::string Path;
    } watch(line, console, &report);
    watch.Seen = &seen;
    watch.Path = path;
    MemoryBudget memory(MachineMemoryBudget());
    options.Replace = ReplacePolicy::Never;
    Batch(options, watch, memory, stop).Run();
    ASSERT_EQ(seen.size(), 4u);
    const bool csv = std::string(name).ends_with("CSV");
    for (std::size_t i = 0; i < seen.size(); ++i)
      EXPECT_EQ(std::count(seen[i].begin(), seen[i].end(), '\n'), i + 1 + (csv ? 1 : 0)) << name;
    const std::string all = seen.back();
    for (const char* outcome : {"written", "declined", "not-jpeg"})
      EXPECT_NE(all.find(outcome), std::string::npos) << name << " " << outcome;
    EXPECT_EQ(csv, all.starts_with("source,target,")) << name;
  }
  EXPECT_THROW(RunReport(dir / "missing/report.jsonl"), IoFailure);
}

// With none done, neither rate nor time left is shown. Worked examples: 12 files in 4 s is 3.0/s,
// and 328 left at that rate is 109 s, shown as 1:49. 40 left at 15/s is 2.7 s, shown as 0:03.
TEST(ProgressText, FilesRateAndTimeLeft) {
  const struct {
    std::size_t done, total;
    double seconds;
    const char* text;
  } cases[] = {
      {0, 340, 0.5, "  0/340  a.jpg  4000 x 3000  ->  1155 x 866"},
      {12, 340, 4, " 12/340  3.0/s  1:49 left  a.jpg  4000 x 3000  ->  1155 x 866"},
      {300, 340, 20, "300/340  15/s  0:03 left  a.jpg  4000 x 3000  ->  1155 x 866"},
      {1, 90000, 1, "    1/90000  1.0/s  24:59:59 left  a.jpg  4000 x 3000  ->  1155 x 866"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressText(c.done, c.total, c.seconds, "a.jpg", "4000 x 3000  ->  1155 x 866"),
              c.text);
  EXPECT_EQ(ProgressText(3, 3, 1, "b.jpg", ""), "3/3  3.0/s  0:00 left  b.jpg");
}

}  // namespace
}  // namespace imbrix

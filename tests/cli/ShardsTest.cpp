/*
 * Covers sharded runs and their reports. ShardReport builds a shard's JSON-lines report from
 * RunReport's header, record and end-record functions. The Merge fixture writes such reports to a
 * temporary folder and calls MergeReports, keeping either the outcome or the MergeRefused text.
 * Further tests parse shards from the command line and scheduler variables, run the program in
 * shards and merge their reports, and map summaries to exit statuses.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "cli/MergeReports.h"
#include "cli/RunReport.h"
#include "engine/batch/Shard.h"
#include "tests/cli/BatchFixture.h"
#include "tests/support/Fixtures.h"
#include "tests/support/System.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using test::BatchRun;
using test::TempDir;

// A shard's report as imbrix-batch writes it: header, one record per source, end record.
std::string ShardReport(const std::string& shard, const std::vector<std::string>& sources,
                        const char* end = "finished", const std::string& settings = "--max=9x9",
                        const std::string& source = "in") {
  // ParseShard's result is dereferenced, so callers pass only well-formed shards such as "1/3".
  // The settings and source parameters let cases build shards of mismatched runs.
  std::string text =
      RunReport::HeaderRecord({"1.2.3.4", settings, *ParseShard(shard), source, "out"});
  for (const std::string& source : sources) {
    FileResult result;
    // Names starting with "bad" become failures, so a merge summary has a failed count.
    result.Outcome = source.starts_with("bad") ? FileOutcome::Failed : FileOutcome::Written;
    text += RunReport::JsonRecord(source, result);
  }
  // A null end leaves the end record off, as a run cut short would.
  return end != nullptr ? text + RunReport::EndRecord(end) : text;
}

class Merge : public ::testing::Test {
 protected:
  // Writes the reports, merges them into "merged.jsonl" and gives what MergeRefused said, or ""
  // where they were merged.
  std::string Refusal(const std::map<std::string, std::string>& reports) {
    std::vector<std::string> paths;
    for (const auto& [name, text] : reports) {
      test::WriteText(dir / name, text);
      paths.push_back(dir / name);
    }
    try {
      outcome = MergeReports(dir / "merged.jsonl", paths);
      return {};
    } catch (const MergeRefused& refusal) {
      return refusal.what();
    }
  }
  TempDir dir;
  MergeOutcome outcome;
};

// The sources of a run, each in the share its path's hash gives it, in the order given.
std::vector<std::vector<std::string>> Shares(const std::vector<std::string>& sources, int count) {
  // ShardOf numbers shards from 1, hence the minus one when indexing.
  std::vector<std::vector<std::string>> shares(static_cast<std::size_t>(count));
  for (const std::string& source : sources)
    shares[static_cast<std::size_t>(ShardOf(source, count) - 1)].push_back(source);
  return shares;
}

TEST_F(Merge, ShardsBecomeOneReportInTheOrderOfOneRun) {
  // Hashing scatters the five sources over three shards. The merge must restore one scan's order:
  // a folder's files by name, then its subfolders.
  const auto shares = Shares({"b/x.jpg", "a.jpg", "bad.jpg", "b/c/y.jpg", "b/w.jpg"}, 3);
  ASSERT_EQ(Refusal({{"1.jsonl", ShardReport("1/3", shares[0])},
                     {"2.jsonl", ShardReport("2/3", shares[1])},
                     {"3.jsonl", ShardReport("3/3", shares[2])}}),
            "");
  // bad.jpg is the single failure, and the other four were written.
  EXPECT_EQ(outcome.Summary, "3 shards, 5 records: failed 1, written 4");
  EXPECT_TRUE(outcome.AnyFailed);
  const std::string merged = test::ReadText(dir / "merged.jsonl");
  std::vector<std::string> sources;
  // Adding 10 skips the ten characters of "source":" to reach the name.
  for (std::size_t at = merged.find("\"source\":\""); at != std::string::npos;
       at = merged.find("\"source\":\"", at + 1))
    sources.push_back(merged.substr(at + 10, merged.find('"', at + 10) - at - 10));
  EXPECT_EQ(sources,
            (std::vector<std::string>{"a.jpg", "bad.jpg", "b/w.jpg", "b/x.jpg", "b/c/y.jpg"}))
      << "a folder's files before its subfolders, as a scan lists them";
  // The merged header reads as one unsharded run, shard 1/1, keeping the shared version and
  // settings.
  EXPECT_TRUE(
      merged.starts_with("{\"report\":\"imbrix-batch\",\"version\":\"1.2.3.4\",\"shard\":"
                         "\"1/1\",\"settings\":\"--max=9x9\""));
  EXPECT_TRUE(merged.ends_with("{\"end\":\"finished\"}\n"));
}

TEST_F(Merge, RefusesWhatIsNotOneFinishedRunAndWritesNothing) {
  const struct {
    std::map<std::string, std::string> reports;
    const char* says;
  } cases[] = {
      {{{"1.jsonl", ShardReport("1/3", {})}, {"3.jsonl", ShardReport("3/3", {})}},
       "shard 2 of 3 is missing"},
      {{{"1.jsonl", ShardReport("1/4", {})}}, "shards 2, 3, 4 of 4 are missing"},
      {{{"1.jsonl", ShardReport("1/2", {})},
        {"2.jsonl", ShardReport("2/2", {})},
        {"2b.jsonl", ShardReport("2/2", {})}},
       "shard 2 of 2 is in both"},
      {{{"1.jsonl", ShardReport("1/2", {})}, {"2.jsonl", ShardReport("2/3", {})}},
       "one run has one number of shards"},
      {{{"1.jsonl", ShardReport("1/2", {})},
        {"2.jsonl", ShardReport("2/2", {}, "finished", "--max=8x8")}},
       "are of runs with other settings"},
      {{{"1.jsonl", ShardReport("1/2", {"a.jpg"}, nullptr)}, {"2.jsonl", ShardReport("2/2", {})}},
       "has no end record"},
      {{{"1.jsonl", ShardReport("1/2", {}, "stopped")}, {"2.jsonl", ShardReport("2/2", {})}},
       "is of a run that was stopped"},
      {{{"1.jsonl", ShardReport("1/1", {})}, {"2.jsonl", RunReport::JsonRecord("a.jpg", {})}},
       "starts without the header record"},
      {{{"1.jsonl", ShardReport("1/1", {})}, {"2.csv", RunReport::kCsvHeader}},
       "a CSV report cannot be merged"},
      {{{"1.jsonl", ShardReport("1/1", {"a.jpg"}).substr(0, 250)}}, "is no record"},
      {{{"1.jsonl", ShardReport("1/2", Shares({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, 2)[1])},
        {"2.jsonl", ShardReport("2/2", {})}},
       "which is no file of shard 1 of 2"},  // another shard's records
      {{{"1.jsonl", ShardReport("1/1", {"a.jpg", "a.jpg"})}}, "records the result"},
      {{{"1.jsonl", ShardReport("1/2", {})},
        {"2.jsonl", ShardReport("2/2", {}, "finished", "--max=9x9", "elsewhere")}},
       "the shards of one run read one folder"},
      {{{"1.jsonl", ShardReport("1/1000000", {})}},
       "shards 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 and 999989 more of 1000000 are missing"},
  };
  // A failing case calls Refusal again only to print the message. Removing the reports afterwards
  // keeps each case's folder to its own files. In the last case, 999999 shards are missing; ten
  // are listed and 999989 are counted.
  for (const auto& c : cases) {
    EXPECT_NE(Refusal(c.reports).find(c.says), std::string::npos)
        << c.says << ": " << Refusal(c.reports);
    EXPECT_FALSE(fs::exists(dir / "merged.jsonl")) << c.says;
    for (const auto& [name, text] : c.reports) fs::remove(dir / name);
  }
  // The output names an input, so the merge is refused, also when spelt with "./".
  test::WriteText(dir / "merged.jsonl", ShardReport("1/1", {}));
  EXPECT_THROW(MergeReports(dir / "merged.jsonl", {dir / "merged.jsonl"}), MergeRefused)
      << "the merge never replaces a report it reads";
  EXPECT_THROW(MergeReports(dir / "./merged.jsonl", {dir / "merged.jsonl"}), MergeRefused)
      << "however it is spelt";
}

// Variables come from the map rather than the environment, so scheduler settings can be faked per
// call.
CommandLine ParseWith(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& variables = {}) {
  return ParseCommandLine(args, 2, [&variables](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional(found->second);
  });
}

TEST(ParseCommandLine, ShardsFromTheLineOrTheScheduler) {
  TempDir dir;
  const std::string in = dir.Path(), out = dir / "out";
  // Without --shard or scheduler variables, the run is the single shard 1/1.
  EXPECT_EQ(ParseWith({"--shard", "3/8", in, out}).Run.Part, (Shard{3, 8}));
  EXPECT_EQ(ParseWith({in, out}).Run.Part, (Shard{1, 1}));
  // Task ID 2 in a range starting at 0, with count 4, gives shard 3 of 4.
  const std::map<std::string, std::string> slurm = {{"SLURM_ARRAY_TASK_ID", "2"},
                                                    {"SLURM_ARRAY_TASK_MIN", "0"},
                                                    {"SLURM_ARRAY_TASK_MAX", "3"},
                                                    {"SLURM_ARRAY_TASK_COUNT", "4"}};
  const CommandLine fromSlurm = ParseWith({in, out}, slurm);
  EXPECT_EQ(fromSlurm.Run.Part, (Shard{3, 4}));
  EXPECT_EQ(fromSlurm.ShardFrom, "SLURM_ARRAY_TASK_ID");
  EXPECT_EQ(ParseWith({"--shard", "1/1", in, out}, slurm).Run.Part, (Shard{1, 1}))
      << "--shard wins over the scheduler";
  // A completion index counts from 0, so index 4 of 5 is shard 5/5.
  EXPECT_EQ(ParseWith({"--shards", "5", in, out}, {{"JOB_COMPLETION_INDEX", "4"}}).Run.Part,
            (Shard{5, 5}));
  EXPECT_EQ(ParseWith({in, out}, {{"JOB_COMPLETION_INDEX", "4"}}).Run.Part, (Shard{1, 1}))
      << "an index without a count is no shard";

  // The list names a file through "..", and the cases below must each raise UsageError. Refused
  // cases include shard 0, zero shards, and a count with no index. Also refused: index 4 when
  // there are only 4 shards, a count that contradicts the scheduler's, --shard with --shards, and
  // sharding with --in-place.
  test::WriteText(dir / "list", "../x.jpg\n");
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> variables;
  } refused[] = {
      {{"--shard", "0/8", in, out}, {}},
      {{"--shards", "0", in, out}, {}},
      {{"--shards", "4", in, out}, {}},  // no index to go with it
      {{"--shards", "4", in, out}, {{"JOB_COMPLETION_INDEX", "4"}}},
      {{"--shards", "3", in, out}, slurm},
      {{"--shard", "2/4", "--shards", "3", in, out}, {}},
      {{"--in-place", "--shard", "2/4", in, in}, {}},
      {{"--in-place", in, in}, slurm},
      {{"-0", in, out}, {}},
      {{"--files-from", dir / "list", in, out}, {}},
      {{"--files-from", dir / "missing", in, out}, {}},
  };
  for (const auto& c : refused) {
    std::string label;
    for (const std::string& arg : c.args) label += arg + " ";
    EXPECT_THROW(ParseWith(c.args, c.variables), UsageError) << label;
  }
}

// Shards run as programs, each with its report: together they write one run's bytes, and the
// merged report holds every file once. A stopped shard's report is refused until it is run
// again.
TEST_F(BatchRun, ShardsOfTheProgramAddUpToOneRun) {
  MakePhotos(9);
  test::WriteText(dir / "list", "P3.jpg\nP0.jpg\n");
  // Runs the program at 40 percent from in/ into the named folder and returns its exit status.
  const auto run = [this](const std::string& options, const std::string& out) {
    return test::RunProgram(IMBRIX_BATCH_EXE, "-q --percent 40 " + options + " " +
                                                  test::Quote(dir / "in") + " " +
                                                  test::Quote(dir / out));
  };
  // An unsharded run into "one" gives the results the shards must add up to.
  ASSERT_EQ(run("", "one"), 0);
  std::string reports;
  // All three shards write into the same out/, each with its own report.
  for (int k = 1; k <= 3; ++k) {
    const std::string report = dir / ("shard" + std::to_string(k) + ".jsonl");
    ASSERT_EQ(run("--shard " + std::to_string(k) + "/3 --report " + test::Quote(report), "out"), 0);
    reports += " " + test::Quote(report);
  }
  EXPECT_EQ(Results(dir / "out"), Results(dir / "one"));
  EXPECT_EQ(test::RunProgram(IMBRIX_BATCH_EXE,
                             "--merge-reports " + test::Quote(dir / "all.jsonl") + reports),
            0);
  const std::string merged = test::ReadText(dir / "all.jsonl");
  for (int i = 0; i < 9; ++i)
    EXPECT_NE(merged.find("\"source\":\"P" + std::to_string(i) + ".jpg\""), std::string::npos);
  // Merging one shard of three is refused with status 2.
  EXPECT_EQ(test::RunProgram(IMBRIX_BATCH_EXE, "--merge-reports " + test::Quote(dir / "two.jsonl") +
                                                   " " + test::Quote(dir / "shard1.jsonl")),
            2)
      << "shards 2 and 3 are missing";

  // --files-from limits the run to P3 and P0, and P3 matches the unsharded result.
  ASSERT_EQ(run("--files-from " + test::Quote(dir / "list"), "listed"), 0);
  EXPECT_EQ(Results(dir / "listed").size(), 2u);
  EXPECT_EQ(Results(dir / "listed").at("P3.jpg"), Results(dir / "one").at("P3.jpg"));
}

// Any failure gives 1, but a failure that may pass on retry raises the status to 4. A stopped run
// gives 130 whatever failed.
TEST(ExitStatus, FailuresThatMayPassHaveTheirOwnStatus) {
  BatchSummary summary;
  summary.Failed = 2;
  EXPECT_EQ(ExitStatus(summary, false), 1);
  summary.FailedMayPass = 1;
  EXPECT_EQ(ExitStatus(summary, false), 4) << "a retry may help: it goes before 1";
  EXPECT_EQ(ExitStatus(summary, true), 130);

  BatchSummary noneTaken;
  // A run that takes no file is 1, unless something was written. An empty summary is 0, so a shard
  // given no files succeeds.
  noneTaken.OtherFormats = 3;  // --formats left every file out
  EXPECT_EQ(ExitStatus(noneTaken, false), 1) << "as a run that finds no files";
  noneTaken.Written = 1;
  EXPECT_EQ(ExitStatus(noneTaken, false), 0);
  EXPECT_EQ(ExitStatus(BatchSummary{}, false), 0) << "a shard that takes none of the files";
}

}  // namespace
}  // namespace imbrix

#pragma once

#include <memory>
#include <string>

#include "engine/batch/Batch.h"
#include "engine/batch/ProcessFile.h"
#include "platform/FileStream.h"

namespace imbrix {

// What a JSON Lines report starts with, so that the reports of a run's shards can be merged
// (MergeReports): the program's version, the settings that make tasks one run, and the shard.
struct ReportHeader {
  std::string Version;
  std::string Settings;  // RunSettings
  Shard Part;
  std::string SourceDir;
  std::string TargetDir;
};

// --report: one record per file, written and flushed as each file finishes, so that a run that
// is killed leaves a valid report of what it finished. JSON Lines, or CSV with a header line
// when the path ends in ".csv". A JSON Lines report starts with a header record and, where the
// run went to its end, ends with an end record; a CSV report has neither.
class RunReport {
 public:
  // Creates or empties path; throws IoFailure when it cannot.
  explicit RunReport(const std::string& path);

  // {"report":"imbrix-batch","version":...}: before the first file.
  void Begin(const ReportHeader& header);
  // {"end":"finished"}, or "stopped" or "cancelled" where the run did not take every file.
  void End(const BatchSummary& summary);
  static std::string HeaderRecord(const ReportHeader& header);
  static std::string EndRecord(const char* how);

  // source: the file's path below the source folder.
  void Add(const std::string& source, const FileResult& result);
  // A write failed: the report is incomplete. Why, once.
  const std::string& Failure() const { return failure_; }

  // The record of one file, with its line end.
  static std::string JsonRecord(const std::string& source, const FileResult& result);
  static std::string CsvRecord(const std::string& source, const FileResult& result);
  static const char* const kCsvHeader;

 private:
  void Write(const std::string& text);

  std::unique_ptr<FileStream> file_;
  bool csv_;
  std::string failure_;
};

// "written", "not-jpeg", "up-to-date", ...
const char* OutcomeWord(FileOutcome outcome);

// A JSON string of text; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

}  // namespace imbrix

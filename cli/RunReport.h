#pragma once

#include <memory>
#include <string>

#include "engine/batch/ProcessFile.h"
#include "platform/FileStream.h"

namespace imbrix {

// --report: one record per file, written and flushed as each file finishes, so that a run that
// is killed leaves a valid report of what it finished. JSON Lines, or CSV with a header line
// when the path ends in ".csv".
class RunReport {
 public:
  // Creates or empties path; throws IoFailure when it cannot.
  explicit RunReport(const std::string& path);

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

}  // namespace imbrix

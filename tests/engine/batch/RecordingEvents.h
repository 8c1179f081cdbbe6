#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/batch/Batch.h"

namespace imbrix::test {

// A front end that records every event of a batch as a line and answers the replace questions
// from a script (Cancel, with a failure, when it runs out). OnEvent hears each line as it is
// recorded, on the thread that made it.
class RecordingEvents : public BatchEvents {
 public:
  std::deque<ReplaceChoice> Answers;
  std::function<void(const std::string& line)> OnEvent;
  std::vector<std::string> Lines;
  BatchSummary Summary;

  // "earlier run resumed", "earlier run set aside"
  void FoundEarlierRun(RunJournal::Earlier what) override {
    Record(what == RunJournal::Earlier::Resumed ? "earlier run resumed" : "earlier run set aside");
  }
  // "folder unreadable sub", "folder loop sub/up", ...
  void FolderNoted(const FolderNote& note) override {
    static const char* const kinds[] = {"unreadable", "link", "loop", "taken"};
    Record(std::string("folder ") + kinds[note.What] + " " + note.Folder);
  }
  // "started 3"
  void RunStarted(const FileNameList& files) override {
    files_ = files;
    Record("started " + std::to_string(files.size()));
  }
  // "file a.jpg"
  void FileStarted(std::size_t index) override { Record("file " + files_.at(index)); }
  // "sized a.jpg 120x90 60x45"
  void FileSized(std::size_t index, const FileSizes& s) override {
    Record("sized " + files_.at(index) + " " + Size(s.SourceWidth, s.SourceHeight) + " " +
           Size(s.TargetWidth, s.TargetHeight));
  }
  // "problem open a.jpg", "problem create PATH", "problem process a.jpg: REASON"
  void Problem(std::size_t, const FileProblem& problem) override {
    switch (problem.Kind) {
      case FileProblemKind::CannotOpen:
        Record("problem open " + problem.Name);
        break;
      case FileProblemKind::CannotCreate:
        Record("problem create " + problem.TargetPath);
        break;
      case FileProblemKind::CannotProcess:
        Record("problem process " + problem.Name + ": " + problem.Reason);
        break;
    }
  }
  // "ask PATH"
  ReplaceChoice AskReplace(std::size_t, const std::string& targetPath) override {
    Record("ask " + targetPath);
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question for " << targetPath;
      return ReplaceChoice::Cancel;
    }
    const ReplaceChoice answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // "done a.jpg written"
  void FileFinished(std::size_t index, const FileResult& result) override {
    static const char* const kOutcomes[] = {"written",   "declined", "not jpeg",     "failed",
                                            "cancelled", "planned",  "already done", "up to date"};
    Record("done " + files_.at(index) + " " + kOutcomes[static_cast<int>(result.Outcome)] +
           (result.TargetExists ? " (exists)" : ""));
    Results.push_back(result);
  }
  void RunFinished(const BatchSummary& summary) override {
    Summary = summary;
    Record("finished");
  }

  // The lines that start with prefix.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : Lines)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  std::vector<FileResult> Results;

 private:
  static std::string Size(std::int32_t width, std::int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
  }
  void Record(const std::string& line) {
    Lines.push_back(line);
    if (OnEvent) OnEvent(line);
  }
  FileNameList files_;
};

}  // namespace imbrix::test

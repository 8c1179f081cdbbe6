#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/BatchLines.h"
#include "cli/CommandLine.h"
#include "platform/Folders.h"
#include "tests/support/Fixtures.h"

namespace imbrix::test {

// The person at the terminal: records every line and question, answers from a script (No when
// it runs out).
class FakeConsole : public BatchConsole {
 public:
  std::vector<std::string> Messages;
  std::vector<std::string> Questions;
  std::deque<ReplaceChoice> Answers;
  bool CanAsk = true;
  void Message(const std::string& line) override { Messages.push_back(line); }
  bool Interactive() override { return CanAsk; }
  ReplaceChoice AskReplace(const std::string& targetPath) override {
    Questions.push_back(targetPath);
    const ReplaceChoice answer = Answers.empty() ? ReplaceChoice::No : Answers.front();
    if (!Answers.empty()) Answers.pop_front();
    return answer;
  }
  std::vector<std::string> ProgressLines;
  void Progress(const std::string& line) override { ProgressLines.push_back(line); }
};

// A batch from in/ to out/ of a fresh folder, 40 percent, quiet.
class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "in");
    line = ParseCommandLine({"--quiet", "--percent", "40", dir / "in", dir / "out"}, 1);
  }
  void MakePhotos(int count) {
    for (int i = 0; i < count; ++i)
      test::MakeJpeg(dir / ("in/P" + std::to_string(i) + ".jpg"), 90 + i, 70, "-quality 85",
                     static_cast<unsigned>(i + 3));
  }
  // A target's path as the engine spells it (its separator between folder and name).
  std::string Target(const std::string& name) const { return dir / "out" + kPathSeparator + name; }
  std::map<std::string, std::vector<std::uint8_t>> Results(const std::string& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    return files;
  }
  // The run as a command line gives it, and what is printed for it.
  BatchSummary Run(BatchConsole& console) { return RunCommandLine(line, console, stop); }
  TempDir dir;
  CommandLine line;
  BatchSettings& options = line.Run;
  std::atomic<bool> stop{false};
};

}  // namespace imbrix::test

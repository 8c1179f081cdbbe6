#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/batch/ArgumentLine.h"
#include "engine/batch/Batch.h"
#include "engine/batch/OptionRows.h"
#include "platform/Folders.h"
#include "tests/engine/batch/RecordingEvents.h"
#include "tests/support/Fixtures.h"
#include "tests/support/JpegInfo.h"
#include "tests/support/JpegSegments.h"

namespace imbrix::test {

using Bytes = std::vector<std::uint8_t>;

inline const Bytes kOld = {'o', 'l', 'd'};

// The photo with an EXIF orientation. Not inlined: GCC 12 at -O3 then warns of overflows
// in a loop over constant orientations that cannot happen.
[[gnu::noinline]] inline Bytes Oriented(const Bytes& jpeg, int orientation) {
  return test::WithSegments(jpeg, {{0xE1, test::ExifSegment(orientation, orientation % 2 == 0)}});
}

// Applies options as the command line gives them; --to sets the target folder.
inline void ApplyOptions(BatchSettings& settings, const std::string& line) {
  const std::vector<std::string> words = SplitArguments(line);
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--to") {
      settings.TargetDir = words.at(++i);
      continue;
    }
    const OptionRow* row = FindOptionRow(words[i]);
    ASSERT_NE(row, nullptr) << words[i];
    row->Apply(settings, row->Value.empty() ? std::string() : words.at(++i));
  }
}

// "P7.jpg"
inline std::string Numbered(const char* stem, int number) {
  return std::string(stem).append(std::to_string(number)).append(".jpg");
}

// A batch from in/ to out/ of a fresh folder, 50 percent, quality 90, recorded.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "out");
    settings.SourceDir = InDir();
    settings.TargetDir = OutDir();
    settings.Sizing.Mode = SizingMode::smPercent;
    settings.Sizing.Percent = 50;
    settings.Quality = 90;
  }
  // Paths as the engine spells them (its separator between folder and name).
  std::string InDir() const { return dir / "in"; }
  std::string OutDir() const { return dir / "out"; }
  std::string In(const std::string& name) const { return InDir() + kPathSeparator + name; }
  std::string Out(const std::string& name) const { return OutDir() + kPathSeparator + name; }

  // The photos are the run's list, in this order (a folder lists its names in any order).
  void MakePhotos(std::initializer_list<std::string> names, int width = 120, int height = 90) {
    unsigned seed = 1;
    for (const std::string& name : names) {
      test::MakeJpeg(In(name), width, height, "", seed++);
      files.push_back(name);
    }
    settings.Files = &files;
  }
  std::vector<std::string> Names(int count) const {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(Numbered("P", i));
    return names;
  }
  BatchSummary Run(RecordingEvents& sink) { return Batch(settings, sink, memory, stop).Run(); }
  BatchSummary Run() { return Run(events); }
  std::map<std::string, Bytes> Results(const std::string& folder) const {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      files[entry.path().filename().string()] = test::ReadBytes(entry.path().string());
    return files;
  }
  int Width(const std::string& path) const {
    return test::ReadJpegInfo(test::ReadBytes(path)).Width;
  }
  std::size_t Entries(const std::string& folder) const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
  }

  TempDir dir;
  FileNameList files;
  BatchSettings settings;
  MemoryBudget memory{MachineMemoryBudget()};
  std::atomic<bool> stop{false};
  RecordingEvents events;
};

}  // namespace imbrix::test

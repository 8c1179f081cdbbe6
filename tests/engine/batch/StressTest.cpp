// Many runs over a large folder of good and bad files, stopped and answered at random: nothing
// crashes or hangs (and, under the sanitizer build, nothing leaks), every good file is written
// by a run that goes to its end, a file that was not replaced stays as it was, no temporary
// file is left, and resident memory stays flat from run to run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/batch/Batch.h"
#include "tests/engine/batch/RecordingEvents.h"
#include "tests/support/Fixtures.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST(Stress, TwoThousandMixedFilesWithRandomStopsAndAnswers) {
  test::TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  // Good files of a few sizes, made once and copied; bad ones of every kind the batch meets.
  const std::vector<std::string> good = {test::MakeJpeg(dir / "g0.jpg", 40, 30, "", 1),
                                         test::MakeJpeg(dir / "g1.jpg", 17, 64, "-progressive", 2),
                                         test::MakeJpeg(dir / "g2.jpg", 64, 48, "", 3, 1)};
  const auto truncated = test::ReadBytes(good[0]);
  std::mt19937 random(2026);
  int goodCount = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = dir / ("in/F" + std::to_string(i) + ".jpg");
    switch (i % 10) {
      case 0:
        test::WriteBytes(name, {'n', 'o', 't'});
        break;
      case 1:
        test::WriteBytes(name, {truncated.begin(), truncated.begin() + 300});
        break;
      case 2:
        test::WriteBytes(name, {});
        break;
      default:
        fs::copy_file(good[i % 3], name);
        ++goodCount;
        break;
    }
    if (i % 7 == 0) test::WriteBytes(dir / ("out/F" + std::to_string(i) + ".jpg"), {'o', 'l', 'd'});
  }
  FileNameList files;
  ScanSourceFolder(dir / "in", files);
  ASSERT_EQ(files.size(), 2000u);

  long baseline = 0;
  MemoryBudget memory(MachineMemoryBudget());
  for (int run = 0; run < 6; ++run) {
    test::RecordingEvents events;
    BatchSettings settings;
    settings.SourceDir = dir / "in";
    settings.TargetDir = dir / "out";
    settings.Files = &files;
    settings.Sizing.Mode = SizingMode::smPercent;
    settings.Sizing.Percent = 50;
    settings.Quality = 80;
    settings.Jobs = 1 + run % 2;
    const bool toTheEnd = run % 3 == 2;
    for (int q = 0; q < 2000; ++q)
      events.Answers.push_back(toTheEnd || random() % 50 != 0
                                   ? (random() % 2 ? ReplaceChoice::Yes : ReplaceChoice::No)
                                   : ReplaceChoice::Cancel);
    const unsigned stopAt = toTheEnd ? 0 : static_cast<unsigned>(random() % 1500 + 100);
    unsigned published = 0;
    std::atomic<bool> stop{false};
    events.OnEvent = [&](const std::string&) {
      if (stopAt != 0 && ++published == stopAt) stop = true;
    };
    Batch(settings, events, memory, stop).Run();
    EXPECT_TRUE(events.Only("problem").empty()) << events.Only("problem").front();
    EXPECT_EQ(memory.Reserved(), 0u);
    if (run == 0) baseline = ResidentKilobytes();
    if (toTheEnd) {
      int written = 0;
      for (const std::string& name : files)
        if (fs::exists(dir / ("out/" + name)) && fs::file_size(dir / ("out/" + name)) > 3)
          ++written;
      EXPECT_GE(written, goodCount - 2000 / 7) << "every good file without an old target";
    }
  }
  for (const auto& entry : fs::directory_iterator(dir / "out")) {
    const std::string name = entry.path().filename().string();
    ASSERT_NE(name.front(), '.') << "temporary file left: " << name;
    const auto bytes = test::ReadBytes(entry.path().string());
    const bool old = bytes == std::vector<std::uint8_t>{'o', 'l', 'd'};
    ASSERT_TRUE(old || (bytes.size() > 100 && bytes[0] == 0xFF && bytes[1] == 0xD8)) << name;
  }
  // A figure, not a limit: growth of resident memory over the later runs.
  RecordProperty("rss_growth_kb", static_cast<int>(ResidentKilobytes() - baseline));
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's quarantine holds freed memory; its leak check runs
  EXPECT_LT(ResidentKilobytes() - baseline, 64 * 1024) << "memory grows from run to run";
#endif
}

}  // namespace
}  // namespace imbrix

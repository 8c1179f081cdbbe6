#include "engine/batch/Estimate.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/batch/BatchFixture.h"

namespace imbrix {
namespace {

namespace fs = std::filesystem;
using EstimateTest = test::BatchTest;

// Made in memory, a photo is the bytes the run writes; with every photo made the run's
// estimate is its bytes exactly; and an estimate writes nothing, not even the target folder.
TEST_F(EstimateTest, WhatTheRunWritesMadeInMemory) {
  MakePhotos({"a.jpg", "b.jpg", "c.jpg"}, 160, 120);
  test::MakeJpeg(In("d.jpg"), 40, 30, "", 9);  // smaller than the box: enlarged by none
  files.push_back("d.jpg");
  test::WriteBytes(In("e.jpg"), std::vector<std::uint8_t>{0xFF, 0xD8, 1, 2});  // no picture
  files.push_back("e.jpg");
  for (const char* options :
       {"", "--filter lanczos3 --max 100x100", "--max-bytes 3K --filter mitchell",
        "--output-format webp --quality 70", "--fill 64x64 --gravity north"}) {
    BatchSettings run = settings;
    run.Sizing.Mode = SizingMode::smPercent;
    test::ApplyOptions(run, options);
    fs::remove_all(OutDir());
    const RunEstimate all = EstimateRun(run, files, memory, stop, 1000, 1000);
    EXPECT_FALSE(fs::exists(OutDir())) << options << ": an estimate writes nothing";
    const RunEstimate some = EstimateRun(run, files, memory, stop, 1000, 2);
    ASSERT_TRUE(all.First.has_value()) << options;

    run.Files = &files;
    test::RecordingEvents sink;
    Batch(run, sink, memory, stop).Run();
    std::uint64_t written = 0;
    for (const auto& [name, bytes] : Results(OutDir())) written += bytes.size();
    const auto first = Results(OutDir()).begin()->second;
    EXPECT_EQ(all.Photos, 4u) << options << ": the photo that is none is no result";
    EXPECT_EQ(all.Made, 4u) << options;
    EXPECT_EQ(all.BytesOut, written) << options;
    EXPECT_EQ(all.First->Name, "a.jpg");
    EXPECT_EQ(all.First->BytesOut, first.size()) << options;
    EXPECT_EQ(some.Made, 2u) << options;
    EXPECT_EQ(some.First->BytesOut, first.size()) << options << ": the first is among the made";
    EXPECT_GT(some.BytesOut, 0u) << options;
  }
}

// A run that would write nothing (every target up to date) estimates nothing.
TEST_F(EstimateTest, NothingToWriteIsNoBytes) {
  MakePhotos({"a.jpg", "b.jpg"});
  Run();
  settings.UpdateOnly = true;
  const RunEstimate estimate = EstimateRun(settings, files, memory, stop);
  EXPECT_EQ(estimate.Photos, 0u);
  EXPECT_EQ(estimate.BytesOut, 0u);
  EXPECT_FALSE(estimate.First.has_value());
}

}  // namespace
}  // namespace imbrix

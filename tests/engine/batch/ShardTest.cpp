#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "engine/batch/Shard.h"
#include "tests/engine/batch/BatchFixture.h"

namespace imbrix {
namespace {

// Paths of a tree as a photo library names them: years, months, camera names.
FileNameList LibraryPaths(unsigned seed, int count) {
  std::mt19937 random(seed);
  FileNameList paths;
  for (int i = 0; i < count; ++i) {
    const std::string sep(1, kPathSeparator);
    paths.push_back(std::to_string(2000 + random() % 25) + sep + std::to_string(1 + random() % 12) +
                    sep + "IMG_" + std::to_string(random() % 100000) + ".jpg");
  }
  return paths;
}

TEST(Shard, SharesOfARunAreCompleteDisjointAndEvenForManyCounts) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const FileNameList paths = LibraryPaths(seed, 3000);
    for (const int count : {1, 2, 3, 4, 5, 7, 8, 16, 31, 100}) {
      std::vector<int> owners(paths.size(), 0);
      for (int k = 1; k <= count; ++k) {
        const std::vector<std::size_t> share = ShareOf(paths, {k, count});
        for (const std::size_t i : share) ++owners[i];
        // 3000 files in up to 16 shares: each holds its part give or take a third.
        if (count <= 16) {
          const double even = 3000.0 / count;
          EXPECT_GT(share.size(), even * 2 / 3) << k << "/" << count;
          EXPECT_LT(share.size(), even * 4 / 3) << k << "/" << count;
        }
      }
      for (std::size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(owners[i], 1) << paths[i] << " in " << owners[i] << " shares of " << count;
    }
  }
}

TEST(Shard, AddedFilesMoveNoOther) {
  const FileNameList before = LibraryPaths(4, 500);
  FileNameList after = LibraryPaths(5, 300);
  after.insert(after.begin() + 100, before.begin(), before.end());
  for (const int count : {3, 8}) {
    std::map<std::string, int> shardOf;
    for (int k = 1; k <= count; ++k)
      for (const std::size_t i : ShareOf(after, {k, count})) shardOf[after[i]] = k;
    for (int k = 1; k <= count; ++k)
      for (const std::size_t i : ShareOf(before, {k, count})) EXPECT_EQ(shardOf[before[i]], k);
  }
}

TEST(Shard, HashIsTheDocumentedOneWithSlashesOnEverySystem) {
  // Computed apart from this code, from the manual's description.
  EXPECT_EQ(ShardHash("a/b.jpg"), 0x0971e0ef90a76a5du);
  EXPECT_EQ(ShardHash("IMG_0001.JPG"), 0x02d098b9aeeb97acu);
  EXPECT_EQ(ShardHash(""), 0xf52a15e9a9b5e89bu);
  EXPECT_EQ(ShardOf("", 100), 96);
  EXPECT_EQ(ShardOf("2024/07/IMG_0002.jpg", 100), 7);
  // The system's own separator counts as "/", so a Windows shard takes the files a Linux one
  // takes of the same tree.
  EXPECT_EQ(ShardHash(std::string("a") + kPathSeparator + "b.jpg"), ShardHash("a/b.jpg"));
}

TEST(Shard, ParsesOnlySharesOfACount) {
  EXPECT_EQ(ParseShard("2/8"), (Shard{2, 8}));
  EXPECT_EQ(ParseShard("1/1"), (Shard{1, 1}));
  for (const char* text : {"0/4", "5/4", "2", "2/", "/4", "2/0", "-1/4", "1/4x", "a/b", "2/8/9",
                           "1/1000001", " 1/2", ""})
    EXPECT_EQ(ParseShard(text), std::nullopt) << text;
}

TEST(Shard, SchedulersVariables) {
  struct Case {
    std::map<std::string, std::string> variables;
    int count;  // --shards
    std::optional<Shard> expected;
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {{}, 0, std::nullopt},
      {{{"JOB_COMPLETION_INDEX", "2"}}, 0, std::nullopt},  // no count: not read
      {{{"JOB_COMPLETION_INDEX", "2"}}, 4, Shard{3, 4}},
      {{{"JOB_COMPLETION_INDEX", "4"}}, 4, std::nullopt, true},
      {{{"JOB_COMPLETION_INDEX", "x"}}, 4, std::nullopt, true},
      {{{"AWS_BATCH_JOB_ARRAY_INDEX", "0"}}, 3, Shard{1, 3}},
      {{{"SLURM_ARRAY_TASK_ID", "5"},
        {"SLURM_ARRAY_TASK_MIN", "4"},
        {"SLURM_ARRAY_TASK_MAX", "7"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       0,
       Shard{2, 4}},
      {{{"SLURM_ARRAY_TASK_ID", "5"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "7"},
        {"SLURM_ARRAY_TASK_STEP", "2"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       0,
       Shard{3, 4}},
      {{{"SLURM_ARRAY_TASK_ID", "5"}, {"SLURM_ARRAY_TASK_MIN", "4"}, {"SLURM_ARRAY_TASK_MAX", "7"}},
       8,
       std::nullopt,
       true},  // --shards disagrees with the array
      {{{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "9"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       0,
       std::nullopt,
       true},  // --array=1,3,9: no range
      {{{"SLURM_ARRAY_TASK_ID", "3"}}, 0, std::nullopt, true},
      {{{"SLURM_ARRAY_TASK_ID", "0"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "9223372036854775807"}},
       0,
       std::nullopt,
       true},  // more tasks than a number can count, once one is added
  };
  for (const Case& c : cases) {
    const auto read = [&c](const char* name) -> std::optional<std::string> {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? std::nullopt : std::optional(found->second);
    };
    std::string label;
    for (const auto& [name, value] : c.variables) label += name + "=" + value + " ";
    if (c.refused) {
      EXPECT_THROW(ShardFromScheduler(read, c.count), std::invalid_argument) << label;
      continue;
    }
    const std::optional<ScheduledShard> got = ShardFromScheduler(read, c.count);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << label;
    if (got) {
      EXPECT_EQ(got->Part, *c.expected) << label;
    }
  }
}

// The shards of a run, each a batch of its own, write what one run writes, numbers of {n}
// included, and a shard that takes none of the files is no empty run.
using test::BatchTest;

TEST_F(BatchTest, ShardsTogetherWriteWhatOneRunWrites) {
  MakePhotos({"c.jpg", "a.jpg", "e.jpg", "b.jpg", "d.jpg", "f.jpg", "g.jpg"});
  settings.ResultName = "{n}-{name}";
  Run();
  const auto one = Results(OutDir());
  ASSERT_EQ(one.size(), 7u);
  std::filesystem::remove_all(OutDir());
  int taken = 0;
  for (int k = 1; k <= 5; ++k) {
    settings.Part = {k, 5};
    test::RecordingEvents shardEvents;
    const BatchSummary summary = Run(shardEvents);
    EXPECT_FALSE(summary.NoFiles);
    taken += summary.Written;
  }
  EXPECT_EQ(taken, 7);
  EXPECT_EQ(Results(OutDir()), one);
}

}  // namespace
}  // namespace imbrix

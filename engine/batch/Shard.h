#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/batch/FolderScan.h"

namespace imbrix {

// One share of a run split among tasks that do not talk to each other (a scheduler's array
// job): share Index of Count, counted from 1. A file's share hangs on its path alone, so the
// shares of one run are complete and disjoint, and a file added to the source moves no other.
struct Shard {
  int Index = 1;
  int Count = 1;
  bool Whole() const { return Count == 1; }
  bool operator==(const Shard&) const = default;
};

// The file's hash: FNV-1a (64 bits) of its path below the source folder, as UTF-8 bytes with
// "/" between folder levels whatever the system, then SplitMix64's finaliser to spread it.
std::uint64_t ShardHash(std::string_view relativePath);

// The share of Count that the file belongs to: the hash's place in 64 bits, cut in Count equal
// ranges (1 + hash * Count / 2^64).
int ShardOf(std::string_view relativePath, int count);

// "K/N" with 1 <= K <= N; nullopt for anything else.
std::optional<Shard> ParseShard(std::string_view text);

// The indices of the files of list that belong to shard, in the list's order.
std::vector<std::size_t> ShareOf(const FileNameList& list, const Shard& shard);

// The shard a scheduler gave this task, read from its variables (read: a variable's value, or
// nullopt where it is not set), where the command line gives none.
//   count 0 (no --shards): Slurm's array variables, which carry the count
//     (SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT, or SLURM_ARRAY_TASK_MIN and _MAX, and
//     _STEP where the array has one); nullopt outside an array job.
//   count N (--shards N): JOB_COMPLETION_INDEX (a Kubernetes indexed Job), else
//     AWS_BATCH_JOB_ARRAY_INDEX (an AWS Batch array job), both counted from 0, else Slurm's.
// Where says which variables it came from. Throws std::invalid_argument with the reason where
// the variables are there but do not make a shard (a count that disagrees, an index past it).
struct ScheduledShard {
  Shard Part;
  std::string Where;
};
std::optional<ScheduledShard> ShardFromScheduler(
    const std::function<std::optional<std::string>(const char* name)>& read, int count);

}  // namespace imbrix

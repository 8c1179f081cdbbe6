/*
 * Splits a run's file list among tasks that never talk to each other. ShardHash turns a file's
 * relative path into a well-spread 64-bit value, ShardOf maps that value to one of Count equal
 * ranges, and ShareOf keeps the list indices whose share matches. ParseShard reads "K/N" from the
 * command line, while ShardFromScheduler builds the same Shard from a scheduler's variables and
 * turns its 0-based index into a 1-based one. Both cap the count at kMaxShards.
 */
#include "engine/batch/Shard.h"

#include <charconv>
#include <stdexcept>

#include "platform/Folders.h"

namespace imbrix {
namespace {

// The high 64 bits of a * b, without a 128-bit type (32-bit builds have none).
std::uint64_t HighProduct(std::uint64_t a, std::uint64_t b) {
  // Each partial product of two 32-bit halves fits in 64 bits.
  const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const std::uint64_t low = aLow * bLow;
  // (2^32-1)^2 plus a carry below 2^32 stays under 2^64, so neither middle sum overflows.
  const std::uint64_t middle1 = aHigh * bLow + (low >> 32);
  const std::uint64_t middle2 = aLow * bHigh + (middle1 & 0xFFFFFFFFu);
  // The carries of both middle sums reach the high word.
  return aHigh * bHigh + (middle1 >> 32) + (middle2 >> 32);
}

std::optional<long long> Integer(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Only the whole text counts as a number: "3 " and "+3" give nullopt, because from_chars takes
  // no sign '+' and no blanks.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

constexpr long long kMaxShards = 1'000'000;

}  // namespace

std::uint64_t ShardHash(std::string_view relativePath) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : relativePath) {
    // The separator is made '/' so that a path hashes the same on every system.
    const char byte = IsPathSeparator(c) ? '/' : c;
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3u;
  }
  // Mixes the high bits down, since ShardOf reads only the top bits of the hash.
  hash ^= hash >> 30;
  hash *= 0xbf58476d1ce4e5b9u;
  hash ^= hash >> 27;
  hash *= 0x94d049bb133111ebu;
  hash ^= hash >> 31;
  return hash;
}

int ShardOf(std::string_view relativePath, int count) {
  // The high product is floor(hash * count / 2^64), from 0 to count-1; with count 4 and hash 2^63
  // it gives 2, so the file goes to share 3.
  return 1 +
         static_cast<int>(HighProduct(ShardHash(relativePath), static_cast<std::uint64_t>(count)));
}

std::optional<Shard> ParseShard(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto index = Integer(text.substr(0, slash)), count = Integer(text.substr(slash + 1));
  // The cap keeps the casts to int below lossless.
  if (!index || !count || *count < 1 || *count > kMaxShards || *index < 1 || *index > *count)
    return std::nullopt;
  return Shard{static_cast<int>(*index), static_cast<int>(*count)};
}

std::vector<std::size_t> ShareOf(const FileNameList& list, const Shard& shard) {
  std::vector<std::size_t> share;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (shard.Whole() || ShardOf(list[i], shard.Count) == shard.Index) share.push_back(i);
  return share;
}

std::optional<ScheduledShard> ShardFromScheduler(
    const std::function<std::optional<std::string>(const char* name)>& read, int count) {
  // An unset variable gives nullopt, but one that is set and is not a number, or is negative,
  // throws.
  const auto number = [&read](const char* name) -> std::optional<long long> {
    const std::optional<std::string> text = read(name);
    if (!text) return std::nullopt;
    const auto value = Integer(*text);
    if (!value || *value < 0)
      throw std::invalid_argument(std::string(name) + " is '" + *text + "', not a number");
    return value;
  };
  // Turns the scheduler's 0-based index into the 1-based Shard.
  const auto made = [count](long long index, long long of, const std::string& where) {
    if (count != 0 && of != count)
      throw std::invalid_argument(where + " says " + std::to_string(of) + " tasks, --shards " +
                                  std::to_string(count));
    if (of < 1 || of > kMaxShards || index < 0 || index >= of)
      throw std::invalid_argument(where + " gives task " + std::to_string(index) + " of " +
                                  std::to_string(of) + ", which is no shard");
    return ScheduledShard{{static_cast<int>(index + 1), static_cast<int>(of)}, where};
  };
  // These indices carry no count, so they are read only with --shards.
  if (count != 0) {
    for (const char* name : {"JOB_COMPLETION_INDEX", "AWS_BATCH_JOB_ARRAY_INDEX"})
      if (const auto index = number(name)) return made(*index, count, name);
  }
  const auto id = number("SLURM_ARRAY_TASK_ID");
  if (!id) return std::nullopt;
  const auto min = number("SLURM_ARRAY_TASK_MIN"), max = number("SLURM_ARRAY_TASK_MAX");
  const auto step = number("SLURM_ARRAY_TASK_STEP");
  const auto tasks = number("SLURM_ARRAY_TASK_COUNT");
  const std::string where = "SLURM_ARRAY_TASK_ID";
  if (!min || !max || *max < *min || *id < *min || *id > *max)
    throw std::invalid_argument(where + " " + std::to_string(*id) +
                                " comes without SLURM_ARRAY_TASK_MIN and _MAX around it");
  // An array of ids from min to max, every step-th: the task's place among them.
  const long long stride = step && *step > 0 ? *step : 1;
  const long long span = (*max - *min) / stride;  // both at least 0: no overflow
  if (span >= kMaxShards)
    throw std::invalid_argument("the Slurm array from " + std::to_string(*min) + " to " +
                                std::to_string(*max) + " has more tasks than the " +
                                std::to_string(kMaxShards) + " shards a run can have");
  // With min 1, max 7 and step 2, span is 3 and places is 4.
  const long long places = span + 1;
  // The id must lie on the step grid, and SLURM_ARRAY_TASK_COUNT, where it is set, must agree with
  // the count.
  if ((*id - *min) % stride != 0 || (tasks && *tasks != places))
    throw std::invalid_argument(
        "the Slurm array is no range of ids with one step (such as --array=0-15 or 1-7:2): give "
        "--shard K/N");
  // Going on with the example, id 5 is place 2, which becomes shard 3 of 4.
  return made((*id - *min) / stride, places, where);
}

}  // namespace imbrix

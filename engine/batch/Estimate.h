#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/batch/Batch.h"

namespace imbrix {

// One photo as a run would make it, made in memory.
struct PhotoEstimate {
  std::string Name;
  FileSizes Sizes;
  std::uint64_t BytesIn = 0;
  std::uint64_t BytesOut = 0;
};

// What a run will write, before it runs: every photo of a spread of the list (all of them up to
// kMostSized) read and sized as the run would, and a smaller spread (kMostMade, the first photo
// among them) made in memory as the run would make it. The run's bytes are the made results'
// bytes per result pixel times the result pixels of every photo sized, scaled to the whole list
// where only a spread was sized: an estimate, said to be one. Only the run's own results (no
// --also's); nothing is written.
struct RunEstimate {
  std::size_t Photos = 0;      // of the list, those the run would write (of the spread, scaled)
  std::size_t Sized = 0;       // photos read for their sizes
  std::size_t Made = 0;        // photos made in memory
  std::uint64_t BytesIn = 0;   // the photos' own bytes (scaled as Photos)
  std::uint64_t BytesOut = 0;  // the results' bytes, estimated
  std::optional<PhotoEstimate> First;  // the list's first photo that the run would write
};

inline constexpr std::size_t kMostSized = 1000;
inline constexpr std::size_t kMostMade = 16;

// The estimate of the run settings describe over files (settings.Files is not used); stop
// ends it early with what it has. Fails as the run would before its first photo (RunRefused).
RunEstimate EstimateRun(BatchSettings settings, const FileNameList& files, MemoryBudget& memory,
                        const std::atomic<bool>& stop, std::size_t mostSized = kMostSized,
                        std::size_t mostMade = kMostMade);

}  // namespace imbrix

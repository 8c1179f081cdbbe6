#pragma once

#include <cstdint>
#include <string>

#include "engine/batch/Batch.h"
#include "engine/batch/ByteSize.h"

namespace imbrix {

// What a run of the window did, for the box shown after it.
struct RunTally {
  int Written = 0;
  int Skipped = 0;  // declined at the question, up to date, or done by an earlier run
  int Failed = 0;
  int OtherFormats = 0;           // pictures of formats the run does not take, left out
  int NotPictures = 0;            // files of the list that are no pictures it can read, left out
  std::uint64_t BytesBefore = 0;  // of the photos written
  std::uint64_t BytesAfter = 0;   // of their results
  bool Stopped = false;           // by Stop or Cancel, before every file was done
};

// Counts one file's result.
void Tally(RunTally& tally, const FileResult& result);

// The box's text: counts, sizes before and after with what was saved, and the pictures left out.
std::string RunSummaryText(const RunTally& tally);

}  // namespace imbrix

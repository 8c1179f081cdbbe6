/*
 * Adds each file's outcome to a RunTally and turns the tally into the text shown after a run. Byte
 * sizes are summed only for written files, so the before and after sizes cover the same photos.
 */
#include "app/RunSummary.h"

#include <cstdio>

namespace imbrix {
namespace {

std::string Count(int count, const char* one, const char* many) {
  // Count(1, ...) gives "1 file written"; 0 or 2 take the plural: "0 files written".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

void Tally(RunTally& tally, const FileResult& result) {
  switch (result.Outcome) {
    case FileOutcome::Written:
      ++tally.Written;
      tally.BytesBefore += result.BytesIn;
      tally.BytesAfter += result.BytesOut;
      break;
    case FileOutcome::Declined:
    case FileOutcome::AlreadyDone:
    case FileOutcome::UpToDate:
      ++tally.Skipped;
      break;
    case FileOutcome::Failed:
      ++tally.Failed;
      break;
    // These three outcomes leave the tally unchanged.
    case FileOutcome::NotTaken:  // counted by the batch's summary
    case FileOutcome::Cancelled:
    case FileOutcome::Planned:
      break;
  }
}

std::string RunSummaryText(const RunTally& tally) {
  std::string text = tally.Stopped ? "Stopped: " : "";
  text += Count(tally.Written, "file written", "files written");
  text += ", ";
  text += std::to_string(tally.Skipped);
  text += " skipped, ";
  text += std::to_string(tally.Failed);
  text += " failed.";
  if (tally.Written > 0) {
    text += "\nBefore: ";
    text += ShortByteSize(tally.BytesBefore);
    text += ", after: ";
    text += ShortByteSize(tally.BytesAfter);
    // Guards the division for written files that add up to zero bytes.
    if (tally.BytesBefore > 0) {
      // Before 2,000,000 and after 500,000 gives 100 × (1 − 0.25) = 75, " (75 % saved)"; after
      // 1,200 of 1,000 gives −20, shown as " (20 % larger)".
      const double saved = 100.0 * (1.0 - static_cast<double>(tally.BytesAfter) /
                                              static_cast<double>(tally.BytesBefore));
      char percent[48];
      std::snprintf(percent, sizeof percent, saved >= 0 ? " (%.0f %% saved)" : " (%.0f %% larger)",
                    saved >= 0 ? saved : -saved);
      text += percent;
    }
    text += ".";
  }
  if (tally.NotPictures > 0) {
    text += "\n";
    text += Count(tally.NotPictures, "file", "files");
    text += " left out: no picture Imbrix can read.";
  }
  if (tally.OtherFormats > 0) {
    text += "\n";
    text += Count(tally.OtherFormats, "picture", "pictures");
    text += " of other formats left out: Options... takes them.";
  }
  return text;
}

}  // namespace imbrix

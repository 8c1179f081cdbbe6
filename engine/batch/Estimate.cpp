#include "engine/batch/Estimate.h"

#include <vector>

namespace imbrix {
namespace {

// count items of list spread evenly over it, the first among them; all where there are fewer.
std::vector<std::size_t> Spread(std::size_t size, std::size_t count) {
  std::vector<std::size_t> picked;
  if (size <= count) {
    for (std::size_t i = 0; i < size; ++i) picked.push_back(i);
    return picked;
  }
  for (std::size_t k = 0; k < count; ++k) picked.push_back(k * size / count);
  return picked;
}

// Hears what each photo of a run came to; asks nothing.
class Tally : public BatchEvents {
 public:
  std::vector<FileResult> Results;  // by the list's order

  void RunStarted(const FileNameList& files) override { Results.assign(files.size(), {}); }
  void FileStarted(std::size_t) override {}
  void FileSized(std::size_t, const FileSizes&) override {}
  void Problem(std::size_t, const FileProblem&) override {}
  ReplaceChoice AskReplace(std::size_t, const std::string&) override { return ReplaceChoice::Yes; }
  void FileFinished(std::size_t index, const FileResult& result) override {
    if (result.Result == 0) Results[index] = result;
  }
  void RunFinished(const BatchSummary&) override {}
};

std::uint64_t Pixels(const FileSizes& sizes) {
  return static_cast<std::uint64_t>(sizes.TargetWidth) *
         static_cast<std::uint64_t>(sizes.TargetHeight);
}

}  // namespace

RunEstimate EstimateRun(BatchSettings settings, const FileNameList& files, MemoryBudget& memory,
                        const std::atomic<bool>& stop, std::size_t mostSized,
                        std::size_t mostMade) {
  RunEstimate estimate;
  settings.Also.clear();
  settings.DryRun = true;
  settings.Part = {};
  if (files.empty()) return estimate;

  // Sized: the run's own steps up to the decode, for a spread of the list.
  FileNameList sized;
  for (const std::size_t i : Spread(files.size(), mostSized)) sized.push_back(files[i]);
  settings.Files = &sized;
  settings.InMemory = false;
  Tally sizing;
  Batch(settings, sizing, memory, stop).Run();
  FileNameList planned;
  std::vector<const FileResult*> plannedResults;
  std::uint64_t plannedPixels = 0, bytesIn = 0;
  for (std::size_t i = 0; i < sized.size(); ++i) {
    const FileResult& result = sizing.Results[i];
    if (result.Outcome != FileOutcome::Planned) continue;
    planned.push_back(sized[i]);
    plannedResults.push_back(&result);
    plannedPixels += Pixels(result.Sizes);
    bytesIn += result.BytesIn;
  }
  estimate.Sized = sized.size();
  if (planned.empty() || stop) return estimate;

  // Made: a spread of those the run would write, encoded in memory.
  FileNameList made;
  std::vector<std::size_t> madeOf;
  for (const std::size_t i : Spread(planned.size(), mostMade)) {
    made.push_back(planned[i]);
    madeOf.push_back(i);
  }
  settings.Files = &made;
  settings.InMemory = true;
  Tally making;
  Batch(settings, making, memory, stop).Run();
  std::uint64_t madePixels = 0, madeBytes = 0;
  for (std::size_t k = 0; k < made.size(); ++k) {
    const FileResult& result = making.Results[k];
    if (result.Outcome != FileOutcome::Planned || result.BytesOut == 0) continue;
    ++estimate.Made;
    madeBytes += result.BytesOut;
    // Pixels as sized, so that both sums count alike (a size limit may shrink a result).
    madePixels += Pixels(plannedResults[madeOf[k]]->Sizes);
    if (k == 0)
      estimate.First = PhotoEstimate{made[k], result.Sizes, result.BytesIn, result.BytesOut};
  }
  // The whole list from its spread.
  const double scale = static_cast<double>(files.size()) / static_cast<double>(sized.size());
  estimate.Photos = static_cast<std::size_t>(static_cast<double>(planned.size()) * scale + 0.5);
  estimate.BytesIn = static_cast<std::uint64_t>(static_cast<double>(bytesIn) * scale + 0.5);
  if (madePixels > 0)
    estimate.BytesOut = static_cast<std::uint64_t>(static_cast<double>(madeBytes) /
                                                       static_cast<double>(madePixels) *
                                                       static_cast<double>(plannedPixels) * scale +
                                                   0.5);
  return estimate;
}

}  // namespace imbrix

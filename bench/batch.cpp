// Imbrix's own batch: the folder scan and the engine's batch over a folder with one job, the
// window's settings (1 MPix, quality 90, existing targets replaced), nothing printed per file.
// Usage: imbrix-batch-bench SOURCE_FOLDER TARGET_FOLDER
#include "engine/Batch.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

// Answers every replace question Yes, prints problems to stderr and keeps only the file count.
class QuietEvents : public imbrix::BatchEvents {
 public:
  // The count is the divisor of the time per image.
  void RunStarted(const imbrix::FileNameList& files) override { count_ = files.size(); }
  void FileStarted(std::size_t) override {}
  void FileSized(std::size_t, const imbrix::FileSizes&) override {}
  void Problem(std::size_t, const imbrix::FileProblem& problem) override {
    std::fprintf(stderr, "%s: %s\n", problem.Name.c_str(), problem.Reason.c_str());
  }
  imbrix::ReplaceChoice AskReplace(std::size_t, const std::string&) override {
    return imbrix::ReplaceChoice::Yes;
  }
  void FileFinished(std::size_t, const imbrix::FileResult&) override {}
  void RunFinished(const imbrix::BatchSummary&) override {}
  std::size_t Count() const { return count_; }

 private:
  std::size_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  // Timing starts before the batch, so the folder scan is part of the measured seconds.
  const auto start = std::chrono::steady_clock::now();
  imbrix::BatchSettings settings;
  settings.SourceDir = argv[1];
  settings.TargetDir = argv[2];
  settings.Quality = 90;
  // Together with AskReplace returning Yes, existing targets never stop the run.
  settings.Replace = imbrix::ReplacePolicy::Always;
  QuietEvents events;
  imbrix::MemoryBudget memory(imbrix::MachineMemoryBudget());
  // Never set, so the batch runs over every file.
  const std::atomic<bool> stop{false};
  imbrix::Batch(settings, events, memory, stop).Run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes.
  std::printf("imbrix %zu files %.4f s/image peak %ld MB\n", events.Count(),
              seconds / static_cast<double>(events.Count()), usage.ru_maxrss / 1024);
  return 0;
}

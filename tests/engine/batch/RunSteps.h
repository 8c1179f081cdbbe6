#pragma once

#include <functional>
#include <string>

#include "engine/batch/ProcessFile.h"

namespace imbrix::test {

enum class Outcome { LoadFails, DecodeFails, Written };

// One file through the batch's steps on this thread, resized to exactly width x height and
// written to target: where it stopped, libjpeg's message when it failed, and the decoder's
// warnings.
inline Outcome RunSteps(const std::string& source, const std::string& target, int width, int height,
                        int quality = 90, std::string* failure = nullptr, int* warnings = nullptr,
                        std::size_t memoryLimit = MachineMemoryBudget(),
                        OutputOptions options = {}) {
  class InlineHost : public FileHost {
   public:
    InlineHost(int width, int height) {
      sizing_.Mode = SizingMode::smSize;
      sizing_.SizeX = width;
      sizing_.SizeY = height;
      sizing_.CanEnlarge = true;
    }
    SizingSettings Sizing() override { return sizing_; }
    void Sized(const FileSizes&) override {}
    void Report(const FileProblem&) override {}
    ReplaceChoice AskReplace(const std::string&) override { return ReplaceChoice::Yes; }

   private:
    SizingSettings sizing_;
  } host(width, height);

  MemoryBudget memory(memoryLimit);
  const FileResult result = ProcessFile({"", source, target, true}, quality, options, host, memory);
  if (failure != nullptr) *failure = result.Reason;
  if (warnings != nullptr) *warnings = result.DecoderWarnings;
  if (memory.Reserved() != 0) throw std::logic_error("the file's memory was not given back");
  switch (result.Outcome) {
    case FileOutcome::NotTaken:
      return Outcome::LoadFails;
    case FileOutcome::Written:
      return Outcome::Written;
    default:
      return Outcome::DecodeFails;
  }
}

}  // namespace imbrix::test

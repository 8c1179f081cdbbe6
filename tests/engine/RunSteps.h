#pragma once

#include <functional>
#include <string>

#include "engine/ProcessFile.h"

namespace imbrix::test {

enum class Outcome { LoadFails, DecodeFails, Written };

// One file through the batch worker's steps on this thread, resized to exactly width x height
// and written to target: where it stopped, libjpeg's message when it failed, and the decoder's
// warnings.
inline Outcome RunSteps(const std::string& source, const std::string& target, int width, int height,
                        int quality = 90, std::string* failure = nullptr, int* warnings = nullptr) {
  class InlineHost : public FileHost {
   public:
    InlineHost(int width, int height) {
      sizing_.Mode = SizingMode::smSize;
      sizing_.SizeX = width;
      sizing_.SizeY = height;
      sizing_.CanEnlarge = true;
    }
    void RunStep(const std::function<void()>& step) override { step(); }
    SizingSettings Sizing() override { return sizing_; }
    void Sized(const std::string&, int) override {}
    void Done(int) override {}
    void Report(const FileProblem&) override {}
    ReplaceAnswer AskReplace(const std::string&) override { return ReplaceAnswer::Yes; }

   private:
    SizingSettings sizing_;
  } host(width, height);

  ImagePipeline pipeline(quality);
  const FileResult result = ProcessFile(pipeline, {"", source, target, true}, host);
  if (failure != nullptr) *failure = result.Reason;
  if (warnings != nullptr) *warnings = result.Warnings;
  if (pipeline.Jpeg || pipeline.SourceBitmap || pipeline.TargetBitmap || pipeline.Stream)
    throw std::logic_error("an object of the file outlived it");
  switch (result.Outcome) {
    case FileOutcome::NotJpeg:
      return Outcome::LoadFails;
    case FileOutcome::Written:
      return Outcome::Written;
    default:
      return Outcome::DecodeFails;
  }
}

}  // namespace imbrix::test

#pragma once

#include <string>

#include "engine/ImagePipeline.h"
#include "platform/Failure.h"

namespace imbrix::test {

enum class Outcome { LoadFails, DecodeFails, Written };

// The pipeline's steps in their order on one thread, as the batch worker runs them, with the
// release paths of a load or decode failure. Reports where it stopped.
inline Outcome RunSteps(const std::string& source, const std::string& target, int width, int height,
                        int quality = 90, std::string* failure = nullptr, int* warnings = nullptr) {
  ImagePipeline pipeline(quality);
  pipeline.Stream = FileStream::OpenRead(source);
  try {
    pipeline.LoadSource();
  } catch (const Failure& f) {
    if (failure != nullptr) *failure = f.what();
    pipeline.ReleaseSource();
    return Outcome::LoadFails;
  }
  pipeline.Stream.reset();
  try {
    pipeline.DecodeSource();
  } catch (const Failure& f) {
    if (failure != nullptr) *failure = f.what();
    pipeline.ReleaseSource();
    return Outcome::DecodeFails;
  }
  if (warnings != nullptr) *warnings = pipeline.Jpeg->Warnings();
  pipeline.AllocateTarget(width, height);
  pipeline.ScaleImage();
  pipeline.ReleaseSource();
  pipeline.PrepareTarget();
  pipeline.Stream = FileStream::Create(target);
  pipeline.SaveTarget();
  pipeline.ReleaseTarget();
  if (pipeline.Jpeg || pipeline.SourceBitmap || pipeline.TargetBitmap || pipeline.Stream)
    throw Failure("an object of the file outlived it");
  return Outcome::Written;
}

}  // namespace imbrix::test

#pragma once

#include <cstdint>
#include <string>

#include "engine/FolderScan.h"
#include "engine/ImagePipeline.h"
#include "engine/ProcessFile.h"
#include "engine/RunHost.h"
#include "platform/Thread.h"

namespace imbrix {

// The worker of one batch: resizes every file of Files from SourceDir into TargetDir, publishes
// three progress values per file, looks at the stop request before every file and asks before
// replacing an existing target. Decoding, scaling, encoding, the release steps and the progress
// display run on the UI thread through Synchronize; file access, sizing and questions run here.
class TProcessThread : public TThread {
 public:
  // Stores the arguments only; the thread starts with Start.
  TProcessThread(const FileNameList* Files, std::string SourceDir, std::string TargetDir,
                 bool AutoReplace, std::int32_t Quality, RunHost& OwnerWindow);
  ~TProcessThread() override;

 protected:
  void Execute() override;

 private:
  class FileSteps;
  // False when the user cancelled the run at the replace question.
  bool ProcessFile(int index, int count);
  void ShowProgress();

  ImagePipeline Pipeline;  // Jpeg, SourceBitmap, TargetBitmap, Stream and the sizes
  const FileNameList* Files;
  const std::string SourceDir;
  const std::string TargetDir;
  const bool AutoReplace;
  RunHost& OwnerWindow;
  std::string CurrentFile;
  std::string SizesText;
  int Percent = 0;
};

}  // namespace imbrix

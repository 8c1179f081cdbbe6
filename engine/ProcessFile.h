#pragma once

#include <functional>
#include <string>

#include "engine/ImagePipeline.h"
#include "engine/SizeRule.h"

namespace imbrix {

// What one file of a batch needs of its surroundings: the thread for the codec steps, the
// sizing settings, the user (messages and the replace question) and the progress display.
class FileHost {
 public:
  virtual ~FileHost() = default;
  // Runs a step where codec work belongs (the UI thread in the window) and waits for it.
  virtual void RunStep(const std::function<void()>& step) = 0;
  virtual SizingSettings Sizing() = 0;
  // The file is loaded and sized: its size text and percentage.
  virtual void Sized(const std::string& sizes, int percent) = 0;
  // The file is written or declined.
  virtual void Done(int percent) = 0;
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
};

struct FileJob {
  std::string SourceDir;
  std::string TargetDir;
  std::string Name;
  bool AutoReplace = false;
  int Index = 0;
  int Count = 1;
};

enum class FileOutcome { Written, Declined, NotJpeg, Failed, Cancelled };

// One file of a batch, from opening the source to releasing the target raster: "Cannot open
// file", a silent skip of what is not a JPEG, the replace question, "Cannot create target
// file", and "Cannot process file" for any later failure. Every object of the file is released
// on every path, and an unfinished target never replaces an existing file.
FileOutcome ProcessFile(ImagePipeline& pipeline, const FileJob& job, FileHost& host);

// "3264 x 2448  ->  1632 x 1224"
std::string FormatSizes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t targetWidth, std::int32_t targetHeight);

}  // namespace imbrix

#pragma once

#include <cstdint>
#include <string>

#include "engine/FileHost.h"
#include "engine/ImagePipeline.h"
#include "engine/SizeRule.h"

namespace imbrix {

struct FileJob {
  std::string Name;        // as the folder scan gave it; what messages name
  std::string SourcePath;  // Name in the source folder
  std::string TargetPath;  // Name in the target folder
  bool AutoReplace = false;
  int Index = 0;  // of Count files in the run, for the progress values
  int Count = 1;
};

// The job for a name of the source folder: source and target folder joined with the name.
FileJob JobInFolders(const std::string& sourceDir, const std::string& targetDir,
                     const std::string& name, bool autoReplace, int index, int count);

enum class FileOutcome { Written, Declined, NotJpeg, Failed, Cancelled };

struct FileResult {
  FileOutcome Outcome = FileOutcome::Failed;
  int Warnings = 0;    // libjpeg's warnings while decoding: damaged or truncated data
  std::string Reason;  // why a source is not a JPEG, or why the file failed
  std::string Note;    // what else the user should know (a colour profile not applied)
};

// One file of a batch, from opening the source to releasing the target raster: a problem when
// the source cannot be opened, a silent skip of what is not a JPEG, the replace question, a
// problem when the target cannot be created and when anything later fails. Every object of
// the file is released on every path before a problem is reported, and an unfinished target
// never replaces an existing file.
FileResult ProcessFile(ImagePipeline& pipeline, const FileJob& job, FileHost& host);

// The first steps of ProcessFile without decoding or writing: what a dry run shows.
enum class ProbeStatus { Loaded, CannotOpen, NotJpeg };
struct SourceProbe {
  ProbeStatus Status = ProbeStatus::CannotOpen;
  std::int32_t Width = 0;  // as displayed
  std::int32_t Height = 0;
  TargetSize Target;
  std::string Reason;
};
SourceProbe ProbeFile(const std::string& sourcePath, const SizingSettings& sizing,
                      const OutputOptions& options = {});

// "3264 x 2448  ->  1632 x 1224"
std::string FormatSizes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t targetWidth, std::int32_t targetHeight);

}  // namespace imbrix

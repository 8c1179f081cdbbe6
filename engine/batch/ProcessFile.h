#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/batch/FileHost.h"
#include "engine/batch/MemoryBudget.h"
#include "engine/batch/OutputOptions.h"
#include "engine/codecs/ImageFormat.h"
#include "engine/pixels/ColorProfile.h"

namespace imbrix {

struct FileJob {
  std::string Name;        // as the folder scan gave it; what messages name
  std::string SourcePath;  // Name in the source folder
  std::string TargetPath;  // Name in the target folder
  bool AutoReplace = false;
  bool DryRun = false;  // load and size the source, check the limits, write nothing
  // With DryRun: make the result as the run would and count its bytes; write nothing still.
  bool InMemory = false;
  // The result takes its source's place (an in-place run): a source saved again meanwhile is
  // left as it is, never replaced by a result of its old content.
  bool ReplacesSource = false;
};

// The job for a name of the source folder: source and target folder joined with the name.
FileJob JobInFolders(const std::string& sourceDir, const std::string& targetDir,
                     const std::string& name, bool autoReplace, bool dryRun = false);

// Planned: a dry run found nothing that would keep the file from being written.
enum class FileOutcome {
  Written,
  Declined,
  NotTaken,  // no picture of a format the run takes: skipped without a word
  Failed,
  Cancelled,
  Planned,
  AlreadyDone,  // resized by an earlier run of the same settings that did not end
  UpToDate,     // the target is as new as its source, and only older ones are to be written
};

struct FileResult {
  FileOutcome Outcome = FileOutcome::Failed;
  FileSizes Sizes;          // once the source is loaded and sized
  int DecoderWarnings = 0;  // libjpeg's warnings while decoding: damaged or truncated data
  ProfileOutcome Profile = ProfileOutcome::None;  // with --srgb: what became of the profile
  bool TargetExists = false;                      // a dry run's target is there already
  bool OwnerKept = true;              // a replaced target's owner and group went to its replacement
  bool ExifDropped = false;           // kept metadata: the source's EXIF could not be kept intact
  bool MetadataCapped = false;        // kept metadata: XMP or comments past the caps left out
  std::string Reason;                 // why a source was not taken, or why the file failed
  std::optional<ImageFormat> Format;  // what the source is by its signature, once read
  std::string TargetPath;             // where the result goes or went
  std::uint64_t BytesIn = 0;          // the source's size, once opened
  std::uint64_t BytesOut = 0;         // the result's size, once written
  int Quality = 0;                    // the JPEG quality of the result, once written
  int Encodes = 0;                 // how often it was compressed (more than once for a size limit)
  bool OverMaxBytes = false;       // written at the smallest it got, still over the size limit
  std::uint64_t CarriedBytes = 0;  // with a size limit: the profile and metadata it carries
  bool Copied = false;             // written as the source's own bytes (CopyUnchanged)
  bool Animated = false;           // the source is an animation: its first frame was taken
  bool MayPass =
      false;  // failed for a reason that may pass: no memory or disk space, ... (MayPass)
  double Milliseconds = 0;  // from the file's start to its end, waits included
  std::size_t Result = 0;   // which result of its photo: 0 the run's own, then --also's
};

// One file of a batch, from opening the source to placing its result: a problem when the
// source cannot be opened, a silent skip of what is no picture of a format taken, the replace
// question, a problem when the target cannot be created and when anything later fails. The
// result is made at quality (1 to 100) with output. The file reserves all the memory it needs
// from memory before its first large allocation; no picture of it is larger than
// memory.Bytes(). Every object of the file is released on every path before a problem is
// reported, and an unfinished target never replaces an existing file.
FileResult ProcessFile(const FileJob& job, int quality, const OutputOptions& output, FileHost& host,
                       MemoryBudget& memory);

// One of several results of a source: where it goes, how it is made, and the run it tells.
struct ResultJob {
  std::string TargetPath;
  int Quality = 0;
  const OutputOptions* Output = nullptr;
  FileHost* Host = nullptr;
};

// The results of one source, each the bytes ProcessFile makes of it alone: the source is read
// once, and decoded once for each decode its results need (every result of nearest neighbour
// takes the full-size one; a smooth filter's, the reduction its size allows). The results
// share the source's formats taken (the first's); job's TargetPath is not used, and the
// source's own problems (it cannot be opened or read) go to the first result's host only.
// The results come back in the order of results, each with its Result number.
std::vector<FileResult> ProcessFileResults(const FileJob& job,
                                           const std::vector<ResultJob>& results,
                                           MemoryBudget& memory);

}  // namespace imbrix

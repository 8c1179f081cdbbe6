#include "engine/ProcessFile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/MemoryReservation.h"
#include "engine/Raster.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"

namespace imbrix {
namespace {

std::string ReasonOf(const IoFailure& failure) {
  return std::strerror(failure.ErrorNumber());
}

// Whatever the file still holds when ProcessFile leaves, however it leaves, is released here:
// the images through the host's step runner, the stream (a half-written target is discarded,
// an old one stays) on this thread.
class FileObjects {
 public:
  FileObjects(ImagePipeline& pipeline, FileHost& host) : pipeline_(pipeline), host_(host) {}
  FileObjects(const FileObjects&) = delete;
  FileObjects& operator=(const FileObjects&) = delete;
  ~FileObjects() {
    pipeline_.Stream.reset();
    if (!pipeline_.Jpeg && !pipeline_.SourceBitmap && !pipeline_.TargetBitmap) return;
    const auto release = [this] {
      pipeline_.ReleaseSource();
      pipeline_.ReleaseTarget();
    };
    try {
      host_.RunStep(release);
    } catch (...) {
      release();  // the step runner is gone; freeing here is still better than leaking
    }
  }

 private:
  ImagePipeline& pipeline_;
  FileHost& host_;
};

enum class Loaded { Yes, CannotOpen, NotJpeg };

// Opens the source and loads its compressed data; the source is closed again afterwards.
Loaded OpenAndLoad(ImagePipeline& pipeline, const std::string& path, std::string& reason,
                   struct timespec* modified = nullptr) {
  try {
    pipeline.Stream = FileStream::OpenRead(path);
  } catch (const IoFailure& failure) {
    reason = ReasonOf(failure);
    return Loaded::CannotOpen;
  }
  if (modified != nullptr) *modified = pipeline.Stream->ModificationTime();
  try {
    pipeline.LoadSource();
  } catch (const std::exception& failure) {
    reason = failure.what();
    return Loaded::NotJpeg;
  }
  pipeline.Stream.reset();
  return Loaded::Yes;
}

// The file's steps in their order. A problem is left in problem, to be reported once every
// object of the file is released.
FileResult RunFileSteps(ImagePipeline& pipeline, const FileJob& job, FileHost& host,
                        MemoryReservation& memory, std::optional<FileProblem>& problem) {
  const auto fail = [&](FileProblemKind kind, const std::string& reason) {
    problem = FileProblem{kind, job.Name, job.TargetPath, reason};
    return FileResult{FileOutcome::Failed, 0, reason, {}};
  };
  std::string reason;
  struct timespec modified {};
  switch (OpenAndLoad(pipeline, job.SourcePath, reason, &modified)) {
    case Loaded::CannotOpen:
      return fail(FileProblemKind::CannotOpen, reason);
    case Loaded::NotJpeg:
      return {FileOutcome::NotJpeg, 0, reason, {}};  // the window skips it without a word
    case Loaded::Yes:
      break;
  }

  // Anything that fails from here on (undecodable data, memory, a size no JPEG can have, a
  // write that cannot finish) is reported, and the run goes on.
  try {
    const TargetSize target =
        CalcTargetSize(pipeline.DisplayWidth(), pipeline.DisplayHeight(), host.Sizing());
    host.Sized(
        FormatSizes(pipeline.DisplayWidth(), pipeline.DisplayHeight(), target.Width, target.Height),
        static_cast<int>(std::nearbyint((job.Index + 0.2L) * 100 / job.Count)));
    // Refused before decoding, so that an impossible target costs nothing.
    CheckRasterSize(target.Width, target.Height);
    if (pipeline.Jpeg->TooLittleData())
      throw Failure("The file holds too little data for an image of " +
                    std::to_string(pipeline.SourceWidth) + " x " +
                    std::to_string(pipeline.SourceHeight) + ": it is damaged or cut short.");
    const std::uint64_t need = pipeline.MemoryNeed(target.Width, target.Height);
    memory =
        MemoryReservation::Reserve(need > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(need));
    host.RunStep([&pipeline] { pipeline.DecodeSource(); });
    const int warnings = pipeline.Jpeg->Warnings();
    pipeline.AllocateTarget(target.Width, target.Height);
    host.RunStep([&pipeline] { pipeline.ScaleImage(); });
    host.RunStep([&pipeline] { pipeline.ReleaseSource(); });

    // A target that is there when the file is written but was not when the question was
    // due (another run into the same folder) is never overwritten unasked: it is treated as an
    // existing target.
    bool exists = FileExists(job.TargetPath);
    bool replaceTarget = true;
    for (;;) {
      if (exists && !job.AutoReplace) {
        switch (host.AskReplace(job.TargetPath)) {
          case ReplaceAnswer::Cancel:
            return {FileOutcome::Cancelled, warnings, {}, {}};
          case ReplaceAnswer::No:
            replaceTarget = false;
            break;
          case ReplaceAnswer::Yes:
            break;
        }
      }
      if (!replaceTarget) break;
      if (host.RunCancelled()) return {FileOutcome::Cancelled, warnings, {}, {}};
      host.RunStep([&pipeline] { pipeline.PrepareTarget(); });
      try {
        // A link in the target folder is replaced as a link, never written through: a batch
        // changes nothing outside its target folder.
        pipeline.Stream =
            FileStream::Create(job.TargetPath, exists || job.AutoReplace ? Placement::ReplaceEntry
                                                                         : Placement::NewEntryOnly);
      } catch (const IoFailure& failure) {
        return fail(FileProblemKind::CannotCreate, ReasonOf(failure));
      }
      if (pipeline.Options.KeepDate) pipeline.Stream->SetModificationTime(modified);
      try {
        host.RunStep([&pipeline] { pipeline.SaveTarget(); });
        break;
      } catch (const TargetExists&) {
        exists = true;
      }
    }
    host.RunStep([&pipeline] { pipeline.ReleaseTarget(); });
    host.Done((job.Index + 1) * 100 / job.Count);
    return FileResult{replaceTarget ? FileOutcome::Written : FileOutcome::Declined, warnings,
                      std::string(), pipeline.Note};
  } catch (const std::exception& failure) {
    return fail(FileProblemKind::CannotProcess, failure.what());
  }
}

}  // namespace

FileJob JobInFolders(const std::string& sourceDir, const std::string& targetDir,
                     const std::string& name, bool autoReplace, int index, int count) {
  return {name,
          sourceDir + kPathSeparator + name,
          targetDir + kPathSeparator + name,
          autoReplace,
          index,
          count};
}

std::string FormatSizes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t targetWidth, std::int32_t targetHeight) {
  return std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) + "  ->  " +
         std::to_string(targetWidth) + " x " + std::to_string(targetHeight);
}

FileResult ProcessFile(ImagePipeline& pipeline, const FileJob& job, FileHost& host) {
  std::optional<FileProblem> problem;
  FileResult result;
  {
    MemoryReservation memory;  // given back once the file's objects are released
    FileObjects objects(pipeline, host);
    result = RunFileSteps(pipeline, job, host, memory, problem);
  }
  if (problem) host.Report(*problem);
  return result;
}

SourceProbe ProbeFile(const std::string& sourcePath, const SizingSettings& sizing,
                      const OutputOptions& options) {
  ImagePipeline pipeline(0, options);
  SourceProbe probe;
  switch (OpenAndLoad(pipeline, sourcePath, probe.Reason)) {
    case Loaded::CannotOpen:
      probe.Status = ProbeStatus::CannotOpen;
      return probe;
    case Loaded::NotJpeg:
      probe.Status = ProbeStatus::NotJpeg;
      return probe;
    case Loaded::Yes:
      break;
  }
  probe.Status = ProbeStatus::Loaded;
  probe.Width = pipeline.DisplayWidth();
  probe.Height = pipeline.DisplayHeight();
  probe.Target = CalcTargetSize(probe.Width, probe.Height, sizing);
  return probe;
}

}  // namespace imbrix

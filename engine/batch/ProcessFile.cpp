#include "engine/batch/ProcessFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/pixels/Raster.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"

namespace imbrix {
namespace {

std::string ReasonOf(const IoFailure& failure) {
  return std::strerror(failure.ErrorNumber());
}

// Whatever the file still holds when ProcessFile leaves, however it leaves, is released here;
// a half-written target is discarded with its stream, an old one stays.
class FileObjects {
 public:
  explicit FileObjects(ImagePipeline& pipeline) : pipeline_(pipeline) {}
  FileObjects(const FileObjects&) = delete;
  FileObjects& operator=(const FileObjects&) = delete;
  ~FileObjects() {
    pipeline_.Stream.reset();
    pipeline_.ReleaseSource();
    pipeline_.ReleaseTarget();
  }

 private:
  ImagePipeline& pipeline_;
};

enum class Loaded { Yes, CannotOpen, NotJpeg, NoMemory, Damaged };

// Opens the source and loads its compressed data, once memory for it is reserved; the source
// is closed again afterwards.
Loaded OpenAndLoad(ImagePipeline& pipeline, const std::string& path, MemoryBudget& memory,
                   MemoryReservation& reservation, FileResult& result, struct timespec& modified) {
  std::string& reason = result.Reason;
  try {
    pipeline.Stream = FileStream::OpenRead(path);
  } catch (const IoFailure& failure) {
    reason = ReasonOf(failure);
    return Loaded::CannotOpen;
  }
  modified = pipeline.Stream->ModificationTime();
  result.BytesIn = pipeline.Stream->Size();
  try {
    // The data, and what the metadata read from it can hold.
    const std::uint64_t data = pipeline.Stream->Size() + 1;
    const std::uint64_t size =
        data + std::min<std::uint64_t>(data, kMaxKeptBytes + kMaxKeptSegments * 64);
    memory.Grow(reservation, size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size));
  } catch (const std::exception& failure) {
    reason = failure.what();
    return Loaded::NoMemory;
  }
  try {
    pipeline.LoadSource();
    result.Format = pipeline.SourceFormat;
  } catch (const std::exception& failure) {
    result.Format = pipeline.SourceFormat;
    reason = failure.what();
    // A file that says it is a picture of a format taken and cannot be read is damaged; what
    // is not a JPEG by its header is skipped without a word, as the window does.
    const bool taken = result.Format && *result.Format != ImageFormat::Jpeg &&
                       (pipeline.Options.Formats & FormatBit(*result.Format)) != 0;
    return taken ? Loaded::Damaged : Loaded::NotJpeg;
  }
  pipeline.Stream.reset();
  return Loaded::Yes;
}

// What the file's remaining steps need at most, and the checks that cost nothing: refused
// before decoding, so that an impossible target or a bomb costs nothing.
std::size_t CheckAndMeasure(const ImagePipeline& pipeline, const FileSizes& sizes) {
  CheckRasterSize(sizes.TargetWidth, sizes.TargetHeight, pipeline.MemoryLimit, pipeline.Channels);
  if (pipeline.Jpeg ? pipeline.Jpeg->TooLittleData() : pipeline.Foreign->TooLittleData())
    throw Failure("The file holds too little data for an image of " +
                  std::to_string(pipeline.SourceWidth) + " x " +
                  std::to_string(pipeline.SourceHeight) + ": it is damaged or cut short.");
  const std::uint64_t need = pipeline.MemoryNeed(sizes.TargetWidth, sizes.TargetHeight);
  return need > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(need);
}

// The file's steps in their order. A problem is left in problem, to be reported once every
// object of the file is released.
FileResult RunFileSteps(ImagePipeline& pipeline, const FileJob& job, FileHost& host,
                        MemoryBudget& memory, MemoryReservation& reservation,
                        std::optional<FileProblem>& problem) {
  FileResult result;
  result.TargetPath = job.TargetPath;
  const auto fail = [&](FileProblemKind kind, const std::string& reason) {
    problem = FileProblem{kind, job.Name, result.TargetPath, reason};
    result.Outcome = FileOutcome::Failed;
    result.Reason = reason;
    return result;
  };
  struct timespec modified {};
  switch (OpenAndLoad(pipeline, job.SourcePath, memory, reservation, result, modified)) {
    case Loaded::CannotOpen:
      return fail(FileProblemKind::CannotOpen, result.Reason);
    case Loaded::NoMemory:
    case Loaded::Damaged:
      return fail(FileProblemKind::CannotProcess, result.Reason);
    case Loaded::NotJpeg:
      result.Outcome = FileOutcome::NotJpeg;  // the window skips it without a word
      return result;
    case Loaded::Yes:
      break;
  }

  // Anything that fails from here on (undecodable data, memory, a size no JPEG can have, a
  // write that cannot finish) is reported, and the run goes on.
  try {
    const TargetSize target =
        CalcTargetSize(pipeline.DisplayWidth(), pipeline.DisplayHeight(), host.Sizing());
    result.Sizes = {pipeline.DisplayWidth(), pipeline.DisplayHeight(), target.Width, target.Height};
    host.Sized(result.Sizes);
    const FileHost::Target destination = host.TargetFor(job.TargetPath, result.Sizes);
    result.TargetPath = destination.Path;
    if (destination.UpToDate) {
      result.Outcome = FileOutcome::UpToDate;
      return result;
    }
    const std::string& targetPath = result.TargetPath;
    const std::size_t need = CheckAndMeasure(pipeline, result.Sizes);
    // Where re-encoding would change nothing that was asked for, it would only lose quality.
    const bool copy =
        pipeline.Options.CopyUnchanged && pipeline.Unchanged(target.Width, target.Height);
    result.Copied = copy;
    if (job.DryRun) {
      if (need > memory.Bytes()) memory.Reserve(need);  // fails with the real run's words
      result.TargetExists = FileExists(targetPath);
      result.Outcome = FileOutcome::Planned;
      return result;
    }
    if (!copy) {
      memory.Grow(reservation, need);
      host.BetweenSteps();
      pipeline.DecodeSource(pipeline.ReductionFor(target.Width, target.Height));
      result.DecoderWarnings = pipeline.DecoderWarnings();
      result.Animated = pipeline.Foreign && pipeline.Foreign->Animated();
      pipeline.AllocateTarget(target.Width, target.Height);
      host.BetweenSteps();
      pipeline.ScaleImage();
      result.Profile = pipeline.Profile;
      pipeline.ReleaseSource();
    }

    // A target that is there when the file is written but was not when the question was
    // due (another run into the same folder) is never overwritten unasked: it is treated as an
    // existing target.
    bool exists = FileExists(targetPath);
    bool replaceTarget = true;
    for (;;) {
      if (exists && !job.AutoReplace) {
        switch (host.AskReplace(targetPath)) {
          case ReplaceAnswer::Cancel:
            result.Outcome = FileOutcome::Cancelled;
            return result;
          case ReplaceAnswer::No:
            replaceTarget = false;
            break;
          case ReplaceAnswer::Yes:
            break;
        }
      }
      if (!replaceTarget) break;
      if (host.RunCancelled()) {
        result.Outcome = FileOutcome::Cancelled;
        return result;
      }
      host.BetweenSteps();
      if (!copy) pipeline.PrepareTarget();
      try {
        // A link in the target folder is replaced as a link, never written through: a batch
        // changes nothing outside its target folder.
        pipeline.Stream =
            FileStream::Create(targetPath, exists || job.AutoReplace ? Placement::ReplaceEntry
                                                                     : Placement::NewEntryOnly);
      } catch (const IoFailure& failure) {
        return fail(FileProblemKind::CannotCreate, ReasonOf(failure));
      }
      if (pipeline.Options.KeepDate) pipeline.Stream->SetModificationTime(modified);
      try {
        const auto beforePlacing = [&host](const Buffer& data) {
          host.BeforePlacing(data.Data(), data.Size());
        };
        const ImagePipeline::Saved saved =
            copy ? pipeline.SaveSource(beforePlacing) : pipeline.SaveTarget(beforePlacing);
        result.OwnerKept = saved.OwnerKept;
        result.BytesOut = saved.Bytes;
        result.Quality = saved.Quality;
        result.OverMaxBytes = !saved.WithinMaxBytes;
        result.Encodes = saved.Encodes;
        if (!copy) {  // a size limit may have shrunk the pixels
          result.Sizes.TargetWidth = pipeline.TargetBitmap->Width();
          result.Sizes.TargetHeight = pipeline.TargetBitmap->Height();
        }
        result.ExifDropped = pipeline.ExifDropped;
        result.MetadataCapped = pipeline.Metadata.Capped;
        break;
      } catch (const TargetExists&) {
        exists = true;
      }
    }
    pipeline.ReleaseTarget();
    result.Outcome = replaceTarget ? FileOutcome::Written : FileOutcome::Declined;
    return result;
  } catch (const std::exception& failure) {
    return fail(FileProblemKind::CannotProcess, failure.what());
  }
}

}  // namespace

FileJob JobInFolders(const std::string& sourceDir, const std::string& targetDir,
                     const std::string& name, bool autoReplace, bool dryRun) {
  return {name, sourceDir + kPathSeparator + name, targetDir + kPathSeparator + name, autoReplace,
          dryRun};
}

FileResult ProcessFile(ImagePipeline& pipeline, const FileJob& job, FileHost& host,
                       MemoryBudget& memory) {
  std::optional<FileProblem> problem;
  FileResult result;
  {
    MemoryReservation reservation;  // given back once the file's objects are released
    FileObjects objects(pipeline);
    result = RunFileSteps(pipeline, job, host, memory, reservation, problem);
  }
  if (problem) host.Report(*problem);
  return result;
}

}  // namespace imbrix

#include "engine/ProcessFile.h"

#include <cmath>

#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "platform/MessageBox.h"

namespace imbrix {

std::string FormatSizes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t targetWidth, std::int32_t targetHeight) {
  return std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) + "  ->  " +
         std::to_string(targetWidth) + " x " + std::to_string(targetHeight);
}

FileOutcome ProcessFile(ImagePipeline& pipeline, const FileJob& job, FileHost& host) {
  const auto warn = [&host](const std::string& text) {
    host.MessageBox(text, "Error", MB_OK | MB_ICONWARNING);
  };
  try {
    pipeline.Stream = FileStream::OpenRead(job.SourceDir + kPathSeparator + job.Name);
  } catch (const IoFailure&) {
    warn("Cannot open file " + job.Name);
    return FileOutcome::Failed;
  }
  try {
    pipeline.LoadSource();
  } catch (const std::exception&) {
    // Not a JPEG we can read: skipped without a word.
    pipeline.SourceBitmap.reset();
    host.RunStep([&pipeline] { pipeline.ReleaseSource(); });
    pipeline.Stream.reset();
    return FileOutcome::NotJpeg;
  }
  pipeline.Stream.reset();

  // Anything that fails from here on (undecodable data, memory, a size no JPEG can have, a
  // write that cannot finish) releases the file's objects, is reported, and the run goes on.
  try {
    const TargetSize target =
        CalcTargetSize(pipeline.SourceWidth, pipeline.SourceHeight, host.Sizing());
    host.Sized(
        FormatSizes(pipeline.SourceWidth, pipeline.SourceHeight, target.Width, target.Height),
        static_cast<int>(std::nearbyint((job.Index + 0.2L) * 100 / job.Count)));
    // Refused before decoding, so that an impossible target costs nothing.
    CheckRasterSize(target.Width, target.Height);
    host.RunStep([&pipeline] { pipeline.DecodeSource(); });
    pipeline.AllocateTarget(target.Width, target.Height);
    host.RunStep([&pipeline] { pipeline.ScaleImage(); });
    host.RunStep([&pipeline] { pipeline.ReleaseSource(); });

    bool replaceTarget = true;
    const std::string targetPath = job.TargetDir + kPathSeparator + job.Name;
    if (FileExists(targetPath) && !job.AutoReplace) {
      const int answer = host.MessageBox("Target file " + targetPath + " exists.\r\n\r\nReplace ?",
                                         "File exists", MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) {
        host.RunStep([&pipeline] { pipeline.ReleaseTarget(); });
        return FileOutcome::Cancelled;
      }
      if (answer == IDNO) replaceTarget = false;
    }
    if (replaceTarget) {
      host.RunStep([&pipeline] { pipeline.PrepareTarget(); });
      try {
        pipeline.Stream = FileStream::Create(targetPath);
      } catch (const IoFailure&) {
        warn("Cannot create target file " + targetPath);
        pipeline.SourceBitmap.reset();
        host.RunStep([&pipeline] { pipeline.ReleaseSource(); });
        host.RunStep([&pipeline] { pipeline.ReleaseTarget(); });
        return FileOutcome::Failed;
      }
      host.RunStep([&pipeline] { pipeline.SaveTarget(); });
    }
    host.RunStep([&pipeline] { pipeline.ReleaseTarget(); });
    host.Done((job.Index + 1) * 100 / job.Count);
    return replaceTarget ? FileOutcome::Written : FileOutcome::Declined;
  } catch (const std::exception& failure) {
    host.RunStep([&pipeline] {
      pipeline.ReleaseSource();
      pipeline.ReleaseTarget();
    });
    pipeline.Stream.reset();  // a half-written target is discarded; an old one stays
    warn("Cannot process file " + job.Name + "\r\n\r\n" + failure.what());
    return FileOutcome::Failed;
  }
}

}  // namespace imbrix

#include "engine/ProcessThread.h"

#include <cmath>

#include "platform/Buffer.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"
#include "platform/MessageBox.h"

namespace imbrix {

std::string FormatSizes(std::int32_t sourceWidth, std::int32_t sourceHeight,
                        std::int32_t targetWidth, std::int32_t targetHeight) {
  return std::to_string(sourceWidth) + " x " + std::to_string(sourceHeight) + "  ->  " +
         std::to_string(targetWidth) + " x " + std::to_string(targetHeight);
}

TProcessThread::TProcessThread(const FileNameList* Files, std::string SourceDir,
                               std::string TargetDir, bool AutoReplace, std::int32_t Quality,
                               RunHost& OwnerWindow)
    : TThread(OwnerWindow),
      Pipeline(Quality),
      Files(Files),
      SourceDir(std::move(SourceDir)),
      TargetDir(std::move(TargetDir)),
      AutoReplace(AutoReplace),
      OwnerWindow(OwnerWindow) {}

TProcessThread::~TProcessThread() {
  WaitFor();
}

void TProcessThread::ShowProgress() {
  OwnerWindow.ShowProgress(CurrentFile, SizesText, Percent);
}

void TProcessThread::Warn(const std::string& text) {
  OwnerWindow.MessageBox(text, "Error", MB_OK | MB_ICONWARNING);
}

void TProcessThread::Execute() {
  if (Files == nullptr) return;
  CurrentFile.clear();
  SizesText.clear();
  Percent = 0;
  Synchronize([this] { ShowProgress(); });
  OwnerWindow.SetCursor(Cursor::crAppStart);
  const int count = static_cast<int>(Files->size());
  for (int i = 0; i < count; ++i) {
    if (OwnerWindow.ReadStopRequested() || ProcessFile(i, count) == FileOutcome::Cancelled) {
      OwnerWindow.ClearProcessing();
      break;
    }
  }
  OwnerWindow.SetCursor(Cursor::crDefault);
  // The pooled image memory of the run goes back to the system.
  TrimBufferPool();
}

TProcessThread::FileOutcome TProcessThread::ProcessFile(int i, int count) {
  const std::string& name = (*Files)[static_cast<std::size_t>(i)];
  CurrentFile = name;
  Percent = i * 100 / count;
  Synchronize([this] { ShowProgress(); });

  try {
    Pipeline.Stream = FileStream::OpenRead(SourceDir + kPathSeparator + name);
  } catch (const IoFailure&) {
    Warn("Cannot open file " + name);
    return FileOutcome::Done;
  }
  try {
    Pipeline.LoadSource();
  } catch (const std::exception&) {
    // Not a JPEG we can read: skipped without a word.
    Pipeline.SourceBitmap.reset();
    Synchronize([this] { Pipeline.ReleaseSource(); });
    Pipeline.Stream.reset();
    return FileOutcome::Done;
  }
  Pipeline.Stream.reset();

  // Anything that fails from here on (undecodable data, memory, a size no JPEG can have, a
  // write that cannot finish) releases the file's objects, is reported, and the run goes on.
  try {
    const TargetSize target =
        CalcTargetSize(Pipeline.SourceWidth, Pipeline.SourceHeight, OwnerWindow.Sizing());
    Percent = static_cast<int>(std::nearbyint((i + 0.2L) * 100 / count));
    SizesText =
        FormatSizes(Pipeline.SourceWidth, Pipeline.SourceHeight, target.Width, target.Height);
    Synchronize([this] { ShowProgress(); });
    // Refused before decoding, so that an impossible target costs nothing.
    CheckRasterSize(target.Width, target.Height);
    Synchronize([this] { Pipeline.DecodeSource(); });
    Pipeline.AllocateTarget(target.Width, target.Height);
    Synchronize([this] { Pipeline.ScaleImage(); });
    Synchronize([this] { Pipeline.ReleaseSource(); });

    bool replaceTarget = true;
    const std::string targetPath = TargetDir + kPathSeparator + name;
    if (FileExists(targetPath) && !AutoReplace) {
      const int answer =
          OwnerWindow.MessageBox("Target file " + targetPath + " exists.\r\n\r\nReplace ?",
                                 "File exists", MB_YESNOCANCEL | MB_ICONQUESTION);
      if (answer == IDCANCEL) {
        Synchronize([this] { Pipeline.ReleaseTarget(); });
        return FileOutcome::Cancelled;
      }
      if (answer == IDNO) replaceTarget = false;
    }
    if (replaceTarget) {
      Synchronize([this] { Pipeline.PrepareTarget(); });
      try {
        Pipeline.Stream = FileStream::Create(targetPath);
      } catch (const IoFailure&) {
        Warn("Cannot create target file " + targetPath);
        Pipeline.SourceBitmap.reset();
        Synchronize([this] { Pipeline.ReleaseSource(); });
        Synchronize([this] { Pipeline.ReleaseTarget(); });
        return FileOutcome::Done;
      }
      Synchronize([this] { Pipeline.SaveTarget(); });
    }
    Synchronize([this] { Pipeline.ReleaseTarget(); });
    Percent = (i + 1) * 100 / count;
    Synchronize([this] { ShowProgress(); });
  } catch (const std::exception& failure) {
    Synchronize([this] {
      Pipeline.ReleaseSource();
      Pipeline.ReleaseTarget();
    });
    Pipeline.Stream.reset();  // a half-written target is discarded; an old one stays
    Warn("Cannot process file " + name + "\r\n\r\n" + failure.what());
  }
  return FileOutcome::Done;
}

}  // namespace imbrix

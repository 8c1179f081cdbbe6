/*
 * Runs a batch on a worker thread. Execute walks Files in order, and ProcessFile hands each name
 * to imbrix::ProcessFile with a FileSteps host. That host routes codec steps and the progress
 * display through Synchronize, and forwards sizing, questions and reports to OwnerWindow.
 * CurrentFile, SizesText and Percent are set on this thread before each Synchronize that shows
 * them.
 */
#include "engine/ProcessThread.h"

#include "platform/Buffer.h"

namespace imbrix {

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
  // Waits for Execute to finish before the members it uses, Pipeline among them, are destroyed.
  WaitFor();
}

void TProcessThread::ShowProgress() {
  OwnerWindow.ShowProgress(CurrentFile, SizesText, Percent);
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
    // The stop request is checked before each file; a cancel at the replace question ends the loop
    // the same way.
    if (OwnerWindow.ReadStopRequested() || !ProcessFile(i, count)) {
      OwnerWindow.ClearProcessing();
      break;
    }
  }
  OwnerWindow.SetCursor(Cursor::crDefault);
  // The pooled image memory of the run goes back to the system.
  TrimBufferPool();
}

// The window's side of one file: codec steps through Synchronize, progress through ShowProgress.
class TProcessThread::FileSteps : public FileHost {
 public:
  explicit FileSteps(TProcessThread& worker) : worker_(worker) {}
  void RunStep(const std::function<void()>& step) override { worker_.Synchronize(step); }
  SizingSettings Sizing() override { return worker_.OwnerWindow.Sizing(); }
  void Sized(const std::string& sizes, int percent) override {
    worker_.SizesText = sizes;
    worker_.Percent = percent;
    worker_.Synchronize([this] { worker_.ShowProgress(); });
  }
  void Done(int percent) override {
    worker_.Percent = percent;
    worker_.Synchronize([this] { worker_.ShowProgress(); });
  }
  void Report(const FileProblem& problem) override { worker_.OwnerWindow.Report(problem); }
  ReplaceAnswer AskReplace(const std::string& targetPath) override {
    return worker_.OwnerWindow.AskReplace(targetPath);
  }

 private:
  TProcessThread& worker_;
};

bool TProcessThread::ProcessFile(int i, int count) {
  const std::string& name = (*Files)[static_cast<std::size_t>(i)];
  CurrentFile = name;
  // Percent before the file starts: file 2 of 8 shows 25.
  Percent = i * 100 / count;
  Synchronize([this] { ShowProgress(); });
  FileSteps steps(*this);
  // Only a cancelled outcome stops the batch; failed, declined and skipped files go on to the next
  // name.
  return imbrix::ProcessFile(Pipeline,
                             JobInFolders(SourceDir, TargetDir, name, AutoReplace, i, count), steps)
             .Outcome != FileOutcome::Cancelled;
}

}  // namespace imbrix

// Imbrix's own batch: the folder scan and TProcessThread over a folder, with this program's main
// thread serving the worker's synchronized steps as the window's UI thread does.
// Usage: imbrix-batch-bench SOURCE_FOLDER TARGET_FOLDER
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>

#include "engine/FolderScan.h"
#include "engine/ProcessThread.h"

namespace {

class BenchHost : public imbrix::RunHost {
 public:
  void RunOnUiThread(const std::function<void()>& step) override {
    std::promise<void> done;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&] {
        step();
        done.set_value();
      });
    }
    wake_.notify_one();
    done.get_future().wait();
  }
  bool ReadStopRequested() const override { return false; }
  void ClearProcessing() override {}
  imbrix::SizingSettings Sizing() const override { return {}; }  // 1 MPix
  void ShowProgress(const std::string&, const std::string&, int) override {}
  void Report(const imbrix::FileProblem& problem) override {
    std::fprintf(stderr, "%s: %s\n", problem.Name.c_str(), problem.Reason.c_str());
  }
  imbrix::ReplaceAnswer AskReplace(const std::string&) override {
    return imbrix::ReplaceAnswer::Yes;
  }
  void SetCursor(imbrix::Cursor) override {}

  void Serve(imbrix::TProcessThread& worker) {
    bool finished = false;
    worker.SetIdlePriority();
    worker.SetOnTerminate([&finished] { finished = true; });
    worker.Start();
    std::unique_lock lock(mutex_);
    while (!finished) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      auto step = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      step();
      lock.lock();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE_FOLDER TARGET_FOLDER\n", argv[0]);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  imbrix::FileNameList files;
  imbrix::ScanSourceFolder(argv[1], files);
  BenchHost host;
  {
    imbrix::TProcessThread worker(&files, argv[1], argv[2], true, 90, host);
    host.Serve(worker);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("imbrix %zu files %.4f s/image peak %ld MB\n", files.size(),
              seconds / static_cast<double>(files.size()), usage.ru_maxrss / 1024);
  return 0;
}

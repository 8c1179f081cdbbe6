#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ProcessThread.h"
#include "tests/support/Fixtures.h"

namespace imbrix::test {

// A window stand-in that records what the worker does (its problems and questions as "box"
// events) and answers its questions from a script.
// The test's own thread plays the UI thread: it pumps the steps the worker hands over, and
// counts those the worker waited for.
class RecordingHost : public RunHost {
 public:
  std::deque<ReplaceChoice> Answers;  // for the replace questions, in order
  // While the worker waits for the answer.
  std::function<void(const std::string& targetPath)> OnQuestion;
  std::atomic<bool> Stop{false};
  std::atomic<bool> Processing{true};
  // Idle priority starves the worker on a busy machine, so tests ask for it where they check it.
  bool IdlePriority = false;
  std::atomic<int> WorkerPolicy{-1};  // test::ThreadPriority() on the worker thread
  std::atomic<int> Waits{0};          // blocking hand-overs to the UI thread

  void RunOnUiThread(const std::function<void()>& step) override {
    ++Waits;
    std::promise<void> done;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back([&step, &done] {
        step();
        done.set_value();
      });
    }
    wake_.notify_all();
    done.get_future().wait();
  }

  void PostToUiThread(std::function<void()> step) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(step));
    }
    wake_.notify_all();
  }

  const std::atomic<bool>& StopRequested() const override { return Stop; }
  // Processing changes at once; the record of it, like the cursor's, takes the way the window's
  // does, behind the progress shown before it.
  void ClearProcessing() override {
    Processing = false;
    PostToUiThread([this] { Record("clear processing"); });
  }
  void ShowProgress(const std::string& file, const std::string& sizes, int percent) override {
    EXPECT_EQ(std::this_thread::get_id(), uiThread_) << "progress shown off the UI thread";
    Record("progress " + file + "|" + sizes + "|" + std::to_string(percent));
    percents_.push_back(percent);
  }
  // "box open NAME", "box create PATH" or "box process NAME: REASON".
  void Report(const FileProblem& problem) override {
    switch (problem.Kind) {
      case FileProblemKind::CannotOpen:
        Record("box open " + problem.Name);
        break;
      case FileProblemKind::CannotCreate:
        Record("box create " + problem.TargetPath);
        break;
      case FileProblemKind::CannotProcess:
        Record("box process " + problem.Name + ": " + problem.Reason);
        break;
    }
  }
  // "box replace PATH"
  ReplaceChoice AskReplace(const std::string& targetPath) override {
    Record("box replace " + targetPath);
    if (OnQuestion) OnQuestion(targetPath);
    std::lock_guard lock(mutex_);
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question for " << targetPath;
      return ReplaceChoice::Cancel;
    }
    const ReplaceChoice answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void SetCursor(Cursor cursor) override {
    WorkerPolicy = test::ThreadPriority();
    PostToUiThread([this, cursor] {
      Record(cursor == Cursor::crAppStart ? "cursor AppStart" : "cursor Default");
    });
  }

  // Starts the worker as the main window does and serves it until its termination handler ran.
  void Run(TProcessThread& worker) {
    uiThread_ = std::this_thread::get_id();
    std::atomic<bool> terminated{false};
    if (IdlePriority) worker.SetIdlePriority();
    worker.SetOnTerminate([this, &terminated] {
      Record("terminated");
      terminated = true;
    });
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::unique_lock lock(mutex_);
    while (!terminated || !queue_.empty()) {
      if (!wake_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
        ADD_FAILURE() << "the worker hung";
        std::abort();
      }
      auto step = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      step();
      lock.lock();
    }
    lock.unlock();
    worker.WaitFor();
  }

  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<int> Percents() const { return percents_; }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> boxes;
    for (const std::string& e : Events())
      if (e.rfind("box ", 0) == 0) boxes.push_back(e.substr(4));
    return boxes;
  }

 private:
  void Record(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> events_;
  std::vector<int> percents_;
  std::thread::id uiThread_;
};

}  // namespace imbrix::test

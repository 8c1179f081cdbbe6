#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace imbrix {

// How a worker reaches the UI thread: run a step there and return once it has run, or leave
// a step to run there after the ones left before it.
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  virtual void RunOnUiThread(const std::function<void()>& step) = 0;
  virtual void PostToUiThread(std::function<void()> step) = 0;
};

// A worker thread with a body (Execute), Synchronize, a termination handler and idle priority.
// Created stopped; configure it, then Start. When Execute returns, however it ends, the
// termination handler runs on the UI thread while the worker waits; then the thread ends.
// A derived class must call WaitFor in its destructor, before its own members go away.
class TThread {
 public:
  explicit TThread(UiDispatcher& ui) : ui_(ui) {}
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // The lowest level: the thread runs only when nothing else wants the processor.
  void SetIdlePriority() { idle_ = true; }
  void SetOnTerminate(std::function<void()> handler) { onTerminate_ = std::move(handler); }
  void Start();
  // Waits until the thread has ended (its termination handler included).
  void WaitFor();
  bool Finished() const { return finished_.load(); }

 protected:
  virtual void Execute() = 0;
  // Runs step on the UI thread while this thread waits; a failure in it is raised again here.
  void Synchronize(const std::function<void()>& step);

 private:
  void Run();

  UiDispatcher& ui_;
  std::function<void()> onTerminate_;
  bool idle_ = false;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace imbrix

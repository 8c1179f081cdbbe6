#include "platform/Thread.h"

#include "platform/ThreadPriority.h"

namespace imbrix {

TThread::~TThread() {
  WaitFor();
}

void TThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TThread::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TThread::Synchronize(const std::function<void()>& step) {
  std::exception_ptr failure;
  ui_.RunOnUiThread([&step, &failure] {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

void TThread::Run() {
  if (idle_) LowerThreadToIdle();
  // A failure escaping the body ends the thread, never the program; the handler still runs.
  try {
    Execute();
  } catch (...) {
  }
  if (onTerminate_) {
    try {
      Synchronize(onTerminate_);
    } catch (...) {
    }
  }
  finished_ = true;
}

}  // namespace imbrix

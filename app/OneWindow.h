#pragma once

#include <QFileSystemWatcher>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imbrix {

// One window for many starts. A file manager may start the program once for each photo of a
// selection: every start with paths while a window is open hands them to that window and
// ends. The window holds a lock file in a folder only its user can write; a start that cannot
// take the lock leaves its paths there as a file, which the window takes and removes. Where
// the window does not take them in time (it is closing, or hangs), the start opens a window of
// its own.
class OneWindow {
 public:
  // folder: where the lock and the hand-overs live; empty: the user's own runtime folder
  // (where there is none, every start is a window of its own).
  explicit OneWindow(const QString& folder = {});
  ~OneWindow();

  // True when an open window took paths: this start has nothing more to do. False: this start
  // is the window (or no window took the paths, or there were none to hand over).
  bool HandOver(const std::vector<std::string>& paths, int waitMilliseconds = 5000);

  // From here on, taken hears the paths of every later start, in the order they came.
  void Listen(std::function<void(std::vector<std::string> paths)> taken);

  // The folder that holds the lock and the hand-overs.
  const QString& Folder() const { return folder_; }

 private:
  void TakeHandOvers();

  QString folder_;
  QLockFile lock_;
  bool owner_ = false;
  std::unique_ptr<QFileSystemWatcher> watcher_;
  std::function<void(std::vector<std::string>)> taken_;
};

}  // namespace imbrix

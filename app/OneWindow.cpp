#include "app/OneWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include "platform/Folders.h"

namespace imbrix {
namespace {

constexpr char kSuffix[] = ".paths";

QString DefaultFolder() {
  return QFile::decodeName(QByteArray::fromStdString(PrivateRuntimeFolder("imbrix-window")));
}

}  // namespace

OneWindow::OneWindow(const QString& folder)
    : folder_(folder.isEmpty() ? DefaultFolder() : folder), lock_(folder_ + "/window.lock") {
  if (!folder_.isEmpty()) QDir().mkpath(folder_);  // a folder given: the tests'
  lock_.setStaleLockTime(0);  // held as long as the window is open; stale once its process is gone
}

OneWindow::~OneWindow() {
  watcher_.reset();
  if (owner_) lock_.unlock();
}

bool OneWindow::HandOver(const std::vector<std::string>& paths, int waitMilliseconds) {
  if (folder_.isEmpty()) return false;  // no folder of the user's own: every start a window
  if (lock_.tryLock(0)) {
    owner_ = true;
    return false;
  }
  if (paths.empty()) return false;  // a window of its own, as a start without paths always had
  QByteArray list;
  for (const std::string& path : paths)
    list.append(path.data(), static_cast<qsizetype>(path.size())).append('\0');
  // Named so that the window takes hand-overs in the order they came.
  const QString name =
      folder_ + "/" + QString::number(QDateTime::currentMSecsSinceEpoch()).rightJustified(15, '0') +
      "-" + QString::number(QCoreApplication::applicationPid()) + kSuffix;
  QSaveFile file(name);  // whole or not at all: the window never reads half a list
  if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size() || !file.commit())
    return false;
  for (int waited = 0; waited < waitMilliseconds && QFile::exists(name); waited += 20)
    QThread::msleep(20);
  // Not taken: this start is the window after all, if the other has gone meanwhile.
  if (QFile::exists(name) && QFile::remove(name)) {
    owner_ = lock_.tryLock(0);
    return false;
  }
  return true;
}

void OneWindow::Listen(std::function<void(std::vector<std::string>)> taken) {
  if (!owner_) return;  // another window takes the hand-overs
  taken_ = std::move(taken);
  watcher_ = std::make_unique<QFileSystemWatcher>(QStringList{folder_});
  QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                   [this] { TakeHandOvers(); });
  // Those left before the window listened.
  QTimer::singleShot(0, watcher_.get(), [this] { TakeHandOvers(); });
}

void OneWindow::TakeHandOvers() {
  const QStringList names =
      QDir(folder_).entryList({QString("*") + kSuffix}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    QFile file(folder_ + "/" + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray list = file.readAll();
    file.close();
    if (!file.remove()) continue;  // the start took it back: it opens a window of its own
    std::vector<std::string> paths;
    for (const QByteArray& path : list.split('\0'))
      if (!path.isEmpty()) paths.push_back(path.toStdString());
    if (!paths.empty() && taken_) taken_(std::move(paths));
  }
}

}  // namespace imbrix

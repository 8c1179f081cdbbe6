/*
 * A line edit with a square browse button for a folder path. Typing is reported through OnChange.
 * The button opens a folder dialog at StartFolder, and Choose accepts the result, creating a
 * missing folder only when creation is allowed and ConfirmCreate agrees. ConfirmCreate defaults to
 * a Yes/No question and can be replaced.
 */
#include "platform/widgets/DirectoryEdit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace imbrix {

DirectoryEdit::DirectoryEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  button_->setText("...");
  button_->setCursor(Qt::PointingHandCursor);
  button_->setToolTip("Browse");
  // The button never takes focus, and focus given to the widget goes to the edit.
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
  connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
  ConfirmCreate = [this](const QString& folder) {
    return QMessageBox::question(this, "Create folder",
                                 "The folder " + folder + " does not exist.\n\nCreate it?") ==
           QMessageBox::Yes;
  };
}

void DirectoryEdit::resizeEvent(QResizeEvent*) {
  // The button is a square as tall as the widget at its right end; the edit fills the rest.
  const int side = height();
  edit_->setGeometry(0, 0, width() - side, height());
  button_->setGeometry(width() - side, 0, side, side);
}

QString DirectoryEdit::StartFolder() const {
  const QString root = QDir::rootPath();
  // Typed text comes first, then the last chosen folder, then the root. A start that is not an
  // existing folder falls back to the root.
  const QString start = Text().isEmpty() ? (lastChosen_.isEmpty() ? root : lastChosen_) : Text();
  return QFileInfo(start).isDir() ? start : root;
}

bool DirectoryEdit::Choose(const QString& chosen) {
  if (chosen.isEmpty()) return false;
  if (!QFileInfo(chosen).isDir()) {
    // Short-circuit order: the question is asked only when creation is allowed, and mkpath runs
    // only after a Yes. mkpath also makes missing parents.
    if (!allowCreate_ || !ConfirmCreate(chosen) || !QDir().mkpath(chosen)) return false;
  }
  lastChosen_ = chosen;
  SetText(QDir::toNativeSeparators(chosen));
  return true;
}

void DirectoryEdit::Browse() {
  QFileDialog dialog(this, "Select a folder", StartFolder());
  dialog.setFileMode(allowCreate_ ? QFileDialog::AnyFile : QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (allowCreate_) dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    Choose(dialog.selectedFiles().front());
}

}  // namespace imbrix

/*
 * Pairs a line edit with a square browse button. Choose is the one step that writes a chosen
 * folder into the field and remembers it for StartFolder. When creation is allowed, the Qt dialog
 * below accepts a name that does not exist yet. Choose then asks ConfirmCreate and makes the path
 * before the dialog may close.
 */
#include "widgets/DirectoryEdit.h"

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
  // The button never takes focus, so clicking it leaves the cursor in the text.
  button_->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(edit_);
  // textChanged also fires for setText, so SetText and Choose reach OnChange too.
  connect(edit_, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
  connect(button_, &QToolButton::clicked, this, [this] { Browse(); });
  // The default asks a modal Yes/No question over the field and shows the name as plain text.
  ConfirmCreate = [this](const QString& folder) {
    QMessageBox box(QMessageBox::Question, "Create folder",
                    "The folder " + folder + " does not exist.\n\nCreate it?",
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);  // a folder name may look like markup
    return box.exec() == QMessageBox::Yes;
  };
}

void DirectoryEdit::resizeEvent(QResizeEvent*) {
  // The button is a square as tall as the widget; the text gets the rest of the width.
  const int side = height();
  edit_->setGeometry(0, 0, width() - side, height());
  button_->setGeometry(width() - side, 0, side, side);
}

QString DirectoryEdit::StartFolder() const {
  // The field's text is tried before the last chosen folder; each counts only if it names an
  // existing folder.
  for (const QString& start : {Text(), lastChosen_})
    if (!start.isEmpty() && QFileInfo(start).isDir()) return start;
  return QDir::homePath();
}

bool DirectoryEdit::Choose(const QString& chosen) {
  if (chosen.isEmpty()) return false;
  if (!QFileInfo(chosen).isDir()) {
    // A missing folder needs creation allowed, a yes from ConfirmCreate and a successful mkpath,
    // which also makes missing parents; otherwise the field is untouched.
    if (!allowCreate_ || !ConfirmCreate(chosen) || !QDir().mkpath(chosen)) return false;
  }
  lastChosen_ = chosen;
  // The path is remembered as given but shown with the platform's separators.
  SetText(QDir::toNativeSeparators(chosen));
  return true;
}

namespace {

// Qt's own folder chooser, which unlike the desktop's also takes the name of a folder that
// does not exist yet: the field asks whether to create it, and the chooser closes once it is.
class CreatingFolderDialog : public QFileDialog {
 public:
  CreatingFolderDialog(DirectoryEdit* edit, const QString& start)
      : QFileDialog(edit, "Select a folder", start), edit_(edit) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setOption(QFileDialog::DontUseNativeDialog);
  }
  void accept() override {
    const QStringList chosen = selectedFiles();
    // A name that is not yet a folder goes through Choose, and the dialog closes only if Choose
    // succeeded. QDialog::accept is called directly, bypassing QFileDialog's own handling of the
    // name.
    if (!chosen.isEmpty() && !QFileInfo(chosen.front()).isDir()) {
      if (edit_->Choose(chosen.front())) QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

 private:
  DirectoryEdit* edit_;
};

}  // namespace

void DirectoryEdit::Browse() {
  if (!allowCreate_) {
    // A cancelled chooser returns an empty string, which Choose refuses at once.
    Choose(QFileDialog::getExistingDirectory(this, "Select a folder", StartFolder()));
    return;
  }
  CreatingFolderDialog dialog(this, StartFolder());
  // For a folder created inside accept, Choose runs again with the same name, which now exists.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() &&
      QFileInfo(dialog.selectedFiles().front()).isDir())
    Choose(dialog.selectedFiles().front());
}

}  // namespace imbrix

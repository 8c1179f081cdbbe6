/*
 * Builds platform-style message boxes and runs them modally. It maps the clicked button back to
 * the platform's answer codes, and also wraps the application beep and the override cursor.
 * MessageBox builds its box with MakeMessageBox, runs it with exec, and passes the result through
 * AnswerOf.
 */
#include "widgets/Desktop.h"

#include <QApplication>
#include <QScreen>

#include "platform/MessageBox.h"

namespace imbrix {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text,
                                            const QString& caption, unsigned flags) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setWindowTitle(caption);
  box->setTextFormat(Qt::PlainText);  // names and paths may look like markup
  // "\r\n" becomes "\n", so text with Windows line ends shows no stray carriage returns.
  box->setText(QString(text).replace("\r\n", "\n"));
  // The icon sits in the upper four bits of the low byte and the button set in the lower four, so
  // each switch masks only its own part; an unknown value gives no icon, or OK alone.
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      box->setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box->setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box->setIcon(QMessageBox::Warning);
      break;
    default:
      box->setIcon(QMessageBox::NoIcon);
      break;
  }
  switch (flags & 0x0F) {
    case MB_YESNOCANCEL:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box->setEscapeButton(QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box->setStandardButtons(QMessageBox::Ok);
      break;
  }
  return box;
}

void Desktop::CloseMessageBoxes(QWidget* owner) {
  // Only direct children are searched, so a box owned by one of the owner's child widgets stays
  // open.
  for (QMessageBox* box : owner->findChildren<QMessageBox*>(Qt::FindDirectChildrenOnly))
    if (box->isVisible())
      box->done(box->escapeButton() != nullptr ? QMessageBox::Cancel : QMessageBox::No);
}

int AnswerOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Yes:
      return IDYES;
    case QMessageBox::No:
      return IDNO;
    case QMessageBox::Ok:
      return IDOK;
    default:
      return IDCANCEL;
  }
}

int Desktop::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                        unsigned flags) {
  const auto box = MakeMessageBox(owner, text, caption, flags);
  // Any button not listed in AnswerOf becomes IDCANCEL.
  return AnswerOf(static_cast<QMessageBox::StandardButton>(box->exec()));
}

void Desktop::Beep() {
  QApplication::beep();
}

void Desktop::SetAppCursor(Cursor cursor) {
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  if (cursor == Cursor::crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (cursor == Cursor::crAppStart) QApplication::setOverrideCursor(Qt::BusyCursor);
}

Desktop& SystemDesktop() {
  static Desktop desktop;
  return desktop;
}

void CenterOnScreen(QWidget* window) {
  if (window->screen() == nullptr) return;
  const QRect available = window->screen()->availableGeometry();
  // Subtracting half the window's size puts its middle on the centre: a 400 x 300 window on a 1920
  // x 1040 area at the origin goes to (759, 369), since QRect's centre there is (959, 519).
  window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace imbrix

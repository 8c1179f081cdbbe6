/*
 * Implements the platform's application services with Qt: an application-wide cursor, modal
 * message boxes that take flag words and return answer codes, window centring and a counted beep.
 * File-level state holds the last cursor set, an optional handler that answers boxes in place of a
 * dialog, and the number of beeps so far.
 */
#include "platform/widgets/AppServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "platform/MessageBox.h"

namespace imbrix {
namespace {

Cursor currentCursor = Cursor::crDefault;
MessageBoxHandler messageBoxHandler;
int beeps = 0;

}  // namespace

// Qt keeps a stack of override cursors. All of them are popped first, so crDefault leaves none and
// the hourglass or busy cursor leaves exactly one.
void SetAppCursor(Cursor cursor) {
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  if (cursor == Cursor::crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (cursor == Cursor::crAppStart) QApplication::setOverrideCursor(Qt::BusyCursor);
  currentCursor = cursor;
}

Cursor AppCursor() {
  return currentCursor;
}

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
  if (messageBoxHandler) return messageBoxHandler(text, caption, flags);
  QMessageBox box(owner);
  box.setWindowTitle(caption);
  box.setText(QString(text).replace("\r\n", "\n"));
  // The icon and the buttons come from separate four-bit fields of flags. An icon value other than
  // the three known ones shows no icon, and unknown buttons fall back to Ok alone.
  switch (flags & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  switch (flags & 0x0F) {
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // Cancel and any other outcome, such as closing a box that has a Cancel button, answer IDCANCEL.
  switch (box.exec()) {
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

void SetMessageBoxHandler(MessageBoxHandler handler) {
  messageBoxHandler = std::move(handler);
}

void CenterOnScreen(QWidget* window) {
  if (window->screen() == nullptr) return;
  const QRect available = window->screen()->availableGeometry();
  // Integer halves: a window 301 pixels wide has its left edge 150 pixels left of the centre.
  window->move(available.center() - QPoint(window->width() / 2, window->height() / 2));
}

void Beep() {
  ++beeps;
  QApplication::beep();
}

int BeepCount() {
  return beeps;
}

}  // namespace imbrix

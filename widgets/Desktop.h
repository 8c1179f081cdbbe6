#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <memory>

#include "platform/Cursor.h"

namespace imbrix {

// What windows ask of the desktop: modal message boxes, the beep and the application-wide
// cursor. Windows are given one, so that a test can stand in for the person at the desktop.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // A modal box owned by a window, with the platform's flags and answers (platform/MessageBox.h).
  // Closing a box that has a Cancel button answers IDCANCEL.
  virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                         unsigned flags);
  // Closes the message box that owner has open, if any, as No (or Cancel) would.
  virtual void CloseMessageBoxes(QWidget* owner);
  // The default system sound, without waiting.
  virtual void Beep();
  // The cursor over all windows of the application.
  virtual void SetAppCursor(Cursor cursor);
};

// The desktop of this session.
Desktop& SystemDesktop();

// The box that MessageBox shows: the text as plain text, the caption, and the buttons and icon
// that the flags name.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const QString& text,
                                            const QString& caption, unsigned flags);
// The platform's answer for the button that closed such a box.
int AnswerOf(QMessageBox::StandardButton button);

// Moves a window to the centre of its screen.
void CenterOnScreen(QWidget* window);

}  // namespace imbrix

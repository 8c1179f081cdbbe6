#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "platform/Cursor.h"

namespace imbrix {

// The application-wide cursor over all windows.
void SetAppCursor(Cursor cursor);
Cursor AppCursor();

// A modal box owned by a window, with the platform's flags and answers (platform/MessageBox.h).
// Closing a box that has a Cancel button answers IDCANCEL.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// Tests answer boxes themselves: while a handler is installed no box is shown.
using MessageBoxHandler =
    std::function<int(const QString& text, const QString& caption, unsigned flags)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// Moves a window to the centre of its screen.
void CenterOnScreen(QWidget* window);

// The default system sound, without waiting; tests count them.
void Beep();
int BeepCount();

}  // namespace imbrix

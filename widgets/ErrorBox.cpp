/*
 * Shows a std::exception escaping an event handler in the error box, decoding its text from the
 * local 8-bit encoding.
 */
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <exception>

#include "platform/MessageBox.h"

namespace imbrix {

QString ErrorBoxText(const QString& message) {
  // Compared by code unit: "Disk full" becomes "Disk full.", while text ending in "." or ")" stays
  // as it is.
  if (!message.isEmpty() && message.back() > QChar('.')) return message + ".";
  return message;
}

void RunHandler(Desktop& desktop, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    desktop.MessageBox(QApplication::activeWindow(),
                       ErrorBoxText(QString::fromLocal8Bit(failure.what())), kApplicationTitle,
                       MB_OK | MB_ICONERROR);
  }
}

}  // namespace imbrix

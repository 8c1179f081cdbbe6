#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "widgets/Desktop.h"

namespace imbrix::test {

// The person at the desktop, for window tests: records each message box ("caption: text" and
// its flags) and answers it from OnBox (OK when unset), counts the beeps and keeps the cursor.
class RecordingDesktop : public Desktop {
 public:
  int MessageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
    Boxes.push_back((caption + ": " + text).toStdString());
    Flags.push_back(flags);
    if (OnBox) return OnBox(text, caption, flags);
    return IDOK;
  }
  void CloseMessageBoxes(QWidget*) override { ++Closes; }
  void Beep() override { ++Beeps; }
  void SetAppCursor(Cursor cursor) override { AppCursor = cursor; }

  std::function<int(const QString& text, const QString& caption, unsigned flags)> OnBox;
  std::vector<std::string> Boxes;
  std::vector<unsigned> Flags;
  int Beeps = 0;
  int Closes = 0;
  Cursor AppCursor = Cursor::crDefault;
};

}  // namespace imbrix::test

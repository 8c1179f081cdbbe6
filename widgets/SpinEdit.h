#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace imbrix {

// A whole-number field with up and down buttons that step by the increment within the range.
// Characters that cannot belong to a whole number are refused with a beep; when the focus
// leaves, a value outside the range becomes the nearer bound. The value is the text read as a
// whole number, or the minimum when it is not one.
class SpinEdit : public QWidget {
 public:
  SpinEdit(int minimum, int maximum, int increment, int maxLength, QWidget* parent = nullptr);

  int Value() const;
  void SetValue(int value);  // within the range first
  QLineEdit* Edit() const { return edit_; }
  void StepBy(int steps);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  QToolButton* up_;
  QToolButton* down_;
  int minimum_, maximum_, increment_, maxLength_;
};

}  // namespace imbrix

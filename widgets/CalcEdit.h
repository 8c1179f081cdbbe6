#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace imbrix {

// A small calculator: digits, the four operations, equals, clear, and OK to take the result.
class Calculator : public QFrame {
 public:
  explicit Calculator(QWidget* parent = nullptr);
  void Start(double value);
  void Press(const QString& key);  // "0".."9", ".", "+", "-", "*", "/", "=", "C", "OK"
  double Result() const { return display_.toDouble(); }
  QString Display() const { return display_; }
  std::function<void(double)> OnAccept;

 private:
  void Show();
  QLineEdit* screen_;
  QString display_ = "0";
  double accumulator_ = 0;
  QString pending_;
  bool fresh_ = true;
};

// A number field with a drop-down calculator. Its value is the number in the text pulled into
// the range, or the minimum when the text is not a number; when the focus leaves, the text is
// rewritten from the value with its digits grouped by the locale's thousands separator. What is
// typed is digits, maxLength of them at most, and the separator; other keys beep.
class CalcEdit : public QWidget {
 public:
  CalcEdit(double minimum, double maximum, int maxLength, QWidget* parent = nullptr);

  double Value() const;
  void SetValue(double value);  // within the range first
  QLineEdit* Edit() const { return edit_; }
  Calculator* Popup() const { return calculator_; }

  // The display format ",0": no decimals, thousands grouped.
  static QString Format(double value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* edit_;
  QToolButton* button_;
  Calculator* calculator_;
  double minimum_, maximum_;
  int maxLength_;
};

}  // namespace imbrix

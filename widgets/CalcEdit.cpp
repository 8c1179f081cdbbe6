/*
 * A whole-number field with a drop-down calculator. The arrow button opens Calculator seeded with
 * the field's value, and OnAccept hands the result back through SetValue, which clamps it. An
 * event filter on the edit admits only digits and the locale's group separator, up to maxLength
 * digits, and losing focus rewrites the text from Value.
 */
#include "widgets/CalcEdit.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace imbrix {

// Qt::Popup makes the frame a top-level popup that closes when the user clicks outside it.
Calculator::Calculator(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setFrameStyle(QFrame::Box | QFrame::Raised);
  auto* grid = new QGridLayout(this);
  grid->setSpacing(2);
  grid->setContentsMargins(3, 3, 3, 3);
  screen_ = new QLineEdit(this);
  screen_->setReadOnly(true);
  screen_->setAlignment(Qt::AlignRight);
  grid->addWidget(screen_, 0, 0, 1, 4);
  const char* keys[5][4] = {{"7", "8", "9", "/"},
                            {"4", "5", "6", "*"},
                            {"1", "2", "3", "-"},
                            {"0", ".", "=", "+"},
                            {"C", "", "", "OK"}};
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 4; ++column) {
      const QString key = keys[row][column];
      if (key.isEmpty()) continue;
      auto* button = new QPushButton(key, this);
      button->setFixedSize(32, 22);
      button->setFocusPolicy(Qt::NoFocus);
      connect(button, &QPushButton::clicked, this, [this, key] { Press(key); });
      grid->addWidget(button, row + 1, column);
    }
}

void Calculator::Start(double value) {
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 shows as 0.3.
  display_ = QString::number(value, 'g', 15);
  accumulator_ = 0;
  pending_.clear();
  fresh_ = true;
  Show();
}

void Calculator::Show() {
  screen_->setText(display_);
}

void Calculator::Press(const QString& key) {
  // apply folds the shown number into accumulator_ with the pending operator; with none pending,
  // the number itself becomes the accumulator, and a zero divisor gives 0.
  const auto apply = [this] {
    const double operand = display_.toDouble();
    if (pending_ == "+")
      accumulator_ += operand;
    else if (pending_ == "-")
      accumulator_ -= operand;
    else if (pending_ == "*")
      accumulator_ *= operand;
    else if (pending_ == "/")
      accumulator_ = operand != 0 ? accumulator_ / operand : 0;
    else
      accumulator_ = operand;
    display_ = QString::number(accumulator_, 'g', 15);
  };
  if (key.size() == 1 && (key.front().isDigit() || key == ".")) {
    // A fresh number starts empty, or at 0 when it opens with a point, so . then 5 shows 0.5.
    if (fresh_) display_ = key == "." ? "0" : "";
    if (key != "." || !display_.contains('.')) display_ += key;
    fresh_ = false;
  } else if (key == "+" || key == "-" || key == "*" || key == "/") {
    // The previous operator is applied first, so 2 + 3 * shows 5: evaluation runs left to right
    // without precedence.
    apply();
    pending_ = key;
    fresh_ = true;
  } else if (key == "=") {
    apply();
    pending_.clear();
    fresh_ = true;
  } else if (key == "C") {
    Start(0);
    return;
  } else if (key == "OK") {
    apply();
    pending_.clear();
    if (OnAccept) OnAccept(Result());
    hide();
  }
  Show();
}

CalcEdit::CalcEdit(double minimum, double maximum, int maxLength, QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      button_(new QToolButton(this)),
      calculator_(new Calculator(this)),
      minimum_(minimum),
      maximum_(maximum),
      maxLength_(maxLength) {
  button_->setArrowType(Qt::DownArrow);
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setToolTip("Calculator");
  setFocusProxy(edit_);
  edit_->installEventFilter(this);
  calculator_->hide();
  calculator_->OnAccept = [this](double value) { SetValue(value); };
  connect(button_, &QToolButton::clicked, this, [this] {
    calculator_->Start(Value());
    calculator_->adjustSize();
    // Drops the popup below the field with its right edge on the field's right edge.
    calculator_->move(mapToGlobal(QPoint(width() - calculator_->width(), height())));
    calculator_->show();
  });
  SetValue(minimum);
}

QString CalcEdit::Format(double value) {
  // nearbyint rounds in the current rounding mode, to nearest with ties to even by default: 1234.6
  // gives 1235, which the locale groups as 1,235.
  return QLocale().toString(static_cast<qlonglong>(std::nearbyint(value)));
}

double CalcEdit::Value() const {
  const QLocale locale;
  QString text = edit_->text().trimmed();
  // Separators are removed first, so 1,600 and 1600 both parse as 1600.
  text.remove(locale.groupSeparator());
  bool ok = false;
  double value = locale.toDouble(text, &ok);
  if (!ok) value = text.toDouble(&ok);
  // Unparsable text, infinity and NaN all read as the minimum; anything else is clamped.
  if (!ok || !std::isfinite(value)) return minimum_;
  return std::clamp(value, minimum_, maximum_);
}

void CalcEdit::SetValue(double value) {
  edit_->setText(Format(std::clamp(value, minimum_, maximum_)));
}

void CalcEdit::resizeEvent(QResizeEvent*) {
  const int buttonWidth = 17;
  edit_->setGeometry(0, 0, width() - buttonWidth, height());
  button_->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}

bool CalcEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    // The field takes what it shows: digits, grouped or not by the locale's separator, at most
    // maxLength of them. Anything else is refused at once, with a beep, never read as another
    // number ("1,600" is 1600, not 160).
    const QString text = static_cast<QKeyEvent*>(event)->text();
    // Keys without printable text, such as Backspace and the arrows, pass through untouched.
    if (!text.isEmpty() && text.front().isPrint()) {
      const QString separator = QLocale().groupSeparator();
      const auto digits = [](const QString& of) {
        return static_cast<int>(
            std::count_if(of.begin(), of.end(), [](QChar c) { return c.isDigit(); }));
      };
      const bool digit = text.size() == 1 && text.front().isDigit();
      const bool grouping = text == separator;
      // kept counts the digits that survive the keystroke, since typing replaces the selection.
      const int kept = digits(edit_->text()) - digits(edit_->selectedText());
      // With maxLength 4, 1600 with nothing selected keeps 4 digits, so a fifth is refused; with
      // all of it selected, kept is 0 and typing starts over.
      if ((!digit && !grouping) || (digit && maxLength_ > 0 && kept >= maxLength_)) {
        QApplication::beep();
        // Returning true swallows the key, so the edit never sees it.
        return true;
      }
    }
  }
  // The base filter returns false here, so the focus-out still reaches the edit after the text is
  // rewritten.
  if (watched == edit_ && event->type() == QEvent::FocusOut) SetValue(Value());
  return QWidget::eventFilter(watched, event);
}

}  // namespace imbrix

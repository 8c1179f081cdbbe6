/*
 * A line edit with two auto-repeating arrow buttons, all setting the value through SetValue, which
 * clamps it. The buttons and the Up and Down keys go through StepBy. An event filter on the edit
 * checks each typed character before the edit sees it and normalizes the text when the focus
 * leaves.
 */
#include "widgets/SpinEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace imbrix {

SpinEdit::SpinEdit(int minimum, int maximum, int increment, int maxLength, QWidget* parent)
    : QWidget(parent),
      edit_(new QLineEdit(this)),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      minimum_(minimum),
      maximum_(maximum),
      increment_(increment),
      maxLength_(maxLength) {
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {up_, down_}) {
    button->setFocusPolicy(Qt::NoFocus);
    // A held button keeps stepping.
    button->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
  connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
  edit_->installEventFilter(this);
  setFocusProxy(edit_);
  // Starting at the minimum means the text is never empty before first use.
  SetValue(minimum);
}

int SpinEdit::Value() const {
  bool ok = false;
  const int value = edit_->text().trimmed().toInt(&ok);
  // Text that is empty or not a whole number, such as "-" alone, counts as the minimum.
  return ok ? value : minimum_;
}

void SpinEdit::SetValue(int value) {
  edit_->setText(QString::number(std::clamp(value, minimum_, maximum_)));
}

void SpinEdit::StepBy(int steps) {
  // Steps from the current value and clamps: with range 0 to 10 and increment 3, one step up from
  // 9 gives 12, which is set as 10.
  if (isEnabled()) SetValue(Value() + steps * increment_);
}

void SpinEdit::resizeEvent(QResizeEvent*) {
  const int buttonWidth = 15, half = height() / 2;
  edit_->setGeometry(0, 0, width() - buttonWidth, height());
  up_->setGeometry(width() - buttonWidth, 0, buttonWidth, half);
  // With an odd height the lower button gets the extra pixel: 21 splits into 10 and 11.
  down_->setGeometry(width() - buttonWidth, half, buttonWidth, height() - half);
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
      StepBy(key->key() == Qt::Key_Up ? 1 : -1);
      return true;
    }
    const QString text = key->text();
    if (!text.isEmpty() && text.front().isPrint()) {
      const QChar c = text.front();
      // A sign is allowed only at the start of the text, and only when the range goes below zero.
      const bool sign = (c == '-' || c == '+') && edit_->cursorPosition() == 0 && minimum_ < 0;
      // A typed character replaces the selection, so selected characters do not count toward
      // maxLength; 0 or less means no limit.
      const int length = edit_->text().size() - edit_->selectedText().size();
      if ((!c.isDigit() && !sign) || (maxLength_ > 0 && length >= maxLength_)) {
        QApplication::beep();
        return true;
      }
    }
  }
  // Rewriting from Value clamps and normalizes the text, so "007" becomes "7"; the event still
  // reaches the edit.
  if (watched == edit_ && event->type() == QEvent::FocusOut) SetValue(Value());
  return QWidget::eventFilter(watched, event);
}

}  // namespace imbrix

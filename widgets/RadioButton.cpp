/*
 * Radio buttons that keep their exclusion through a shared list rather than Qt's.
 */
#include "widgets/RadioButton.h"

namespace imbrix {

RadioButton::RadioButton(const QString& caption, QWidget* parent) : QRadioButton(caption, parent) {
  // Qt's auto-exclusion would refuse to uncheck the checked button.
  setAutoExclusive(false);
}

void RadioButton::SetChecked(bool checked) {
  if (!checked) {
    setChecked(false);
    return;
  }
  for (RadioButton* other : group_)
    if (other != this) other->setChecked(false);
  setChecked(true);
  if (OnClick) OnClick();
}

void RadioButton::nextCheckState() {
  // Clicking the checked button changes nothing and skips OnClick.
  if (!isChecked()) SetChecked(true);
}

}  // namespace imbrix

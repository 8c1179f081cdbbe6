#pragma once

#include <QRadioButton>
#include <functional>
#include <vector>

namespace imbrix {

// A radio button of a group kept by the buttons themselves: checking one unchecks the others,
// while unchecking one leaves them alone, so a group can end up with none checked (as a
// settings file can ask). OnClick runs whenever the button becomes checked, by the user or code.
class RadioButton : public QRadioButton {
 public:
  RadioButton(const QString& caption, QWidget* parent = nullptr);
  void JoinGroup(std::vector<RadioButton*> group) { group_ = std::move(group); }
  void SetChecked(bool checked);
  std::function<void()> OnClick;

 protected:
  void nextCheckState() override;

 private:
  std::vector<RadioButton*> group_;
};

}  // namespace imbrix

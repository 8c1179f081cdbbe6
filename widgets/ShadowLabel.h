#pragma once

#include <QColor>
#include <QLabel>

namespace imbrix {

// A label that draws its text twice: first in the shadow colour, moved ShadowSize pixels left
// and down, then in its own colour. The text is clipped to the label's box.
class ShadowLabel : public QLabel {
 public:
  explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);
  void SetShadowSize(int size) { shadowSize_ = size; }
  void SetShadowColor(const QColor& color) { shadowColor_ = color; }
  void SetTextColor(const QColor& color) { textColor_ = color; }
  void SetBackground(const QColor& color) { background_ = color; }
  int ShadowSize() const { return shadowSize_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int shadowSize_ = 1;
  QColor shadowColor_{214, 33, 90};
  QColor textColor_{Qt::black};
  QColor background_;  // none: the parent shows through
};

}  // namespace imbrix

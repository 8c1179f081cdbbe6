#pragma once

#include <QColor>
#include <QWidget>

namespace imbrix {

// A panel framed by a lowered outer bevel and a raised inner one, one pixel each, on a
// background of its own colour (the palette's window colour unless set).
class BevelPanel : public QWidget {
 public:
  explicit BevelPanel(QWidget* parent = nullptr);
  void SetColor(const QColor& color) { color_ = color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace imbrix

#include "widgets/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShortcut>

namespace imbrix {
namespace {

// A caption without its mnemonic's "&" and the colon that leads to its field.
QString Spoken(QString caption) {
  caption.remove(QRegularExpression("&(?!&)"));
  caption = caption.trimmed();
  if (caption.endsWith(':')) caption.chop(1);
  return caption;
}

// The tooltip of widget or of the nearest control it is a part of.
QString TipOf(const QWidget* widget, const QWidget* window) {
  for (const QWidget* at = widget; at != nullptr && at != window; at = at->parentWidget())
    if (!at->toolTip().isEmpty()) return at->toolTip();
  return {};
}

// The first line of a tooltip, as a name where no caption gives one.
QString FirstLine(const QString& tip) {
  return tip.section('\n', 0, 0).trimmed();
}

}  // namespace

void LabelField(QLabel* label, QWidget* field) {
  label->setBuddy(field);
  field->setAccessibleName(Spoken(label->text()));
}

void DescribeForAccessibility(QWidget* window) {
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (widget->focusPolicy() == Qt::NoFocus && qobject_cast<QAbstractButton*>(widget) == nullptr)
      continue;
    const QString tip = TipOf(widget, window);
    if (widget->accessibleName().isEmpty()) {
      QString name;
      if (const auto* button = qobject_cast<QAbstractButton*>(widget))
        name = Spoken(button->text());
      if (name.isEmpty()) name = FirstLine(tip);
      if (name.isEmpty())
        if (const auto* edit = qobject_cast<QLineEdit*>(widget)) name = edit->placeholderText();
      widget->setAccessibleName(name);
    }
    if (widget->accessibleDescription().isEmpty()) widget->setAccessibleDescription(tip);
  }
  // Labels give their names to their fields (a buddy is the edit a composite field holds).
  for (QLabel* label : window->findChildren<QLabel*>())
    if (QWidget* field = label->buddy(); field != nullptr)
      field->setAccessibleName(Spoken(label->text()));
}

void AccessKey(QWidget* window, QChar letter, QWidget* target) {
  auto* key = new QShortcut(QKeySequence(QString("Alt+") + letter), window);
  key->setContext(Qt::WindowShortcut);
  QObject::connect(key, &QShortcut::activated, target, [target] {
    if (!target->isEnabled()) return;
    QWidget* reached = target;
    if (const auto* label = qobject_cast<QLabel*>(target); label != nullptr && label->buddy())
      reached = label->buddy();
    if (!reached->isEnabled()) return;
    if (auto* button = qobject_cast<QAbstractButton*>(reached)) {
      button->setFocus(Qt::ShortcutFocusReason);
      button->click();
      return;
    }
    reached->setFocus(Qt::ShortcutFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(reached)) edit->selectAll();
  });
}

}  // namespace imbrix

#pragma once

#include <QChar>
#include <QString>

class QLabel;
class QWidget;

namespace imbrix {

// Names and descriptions for assistive technology: every control below window that takes the
// focus and has none yet is named by its caption (a field by its label's, its label being the
// field's buddy, or the box it belongs to by its tooltip) and described by its tooltip, or by
// that of the control it is a part of (a folder field's edit, a spin box's).
void DescribeForAccessibility(QWidget* window);

// The label names the field and is its buddy, as a caption before a field is.
void LabelField(QLabel* label, QWidget* field);

// Alt+letter in window reaches target as a mnemonic would: a button (a check box, a radio
// button) is pressed, a label's field or any other control takes the focus. The caption stays
// as it is shown.
void AccessKey(QWidget* window, QChar letter, QWidget* target);

}  // namespace imbrix

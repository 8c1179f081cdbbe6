#pragma once

#include <QString>
#include <functional>

#include "widgets/Desktop.h"

namespace imbrix {

// The application's title, the caption of its error box.
inline constexpr const char* kApplicationTitle = "Imbrix";

// The application's error box text: the failure's text with a full stop added when its last
// character sorts after ".".
QString ErrorBoxText(const QString& message);

// Runs an event handler; a failure that escapes it is shown in the application's error box
// (error icon, OK) over the active window, and the handler ends there.
void RunHandler(Desktop& desktop, const std::function<void()>& handler);

}  // namespace imbrix

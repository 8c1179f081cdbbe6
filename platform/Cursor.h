#pragma once

namespace imbrix {

// The application-wide cursors: the arrow, the hourglass, and the arrow with a small hourglass.
enum class Cursor { crDefault, crHourGlass, crAppStart };

}  // namespace imbrix

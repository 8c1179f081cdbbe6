#pragma once

#include <ctime>

namespace imbrix {

// The calendar time in the system's zone of a moment in seconds since 1970, as a photo's own
// clock would have shown it; safe from any thread, unlike std::localtime.
std::tm LocalTime(std::time_t seconds);

}  // namespace imbrix

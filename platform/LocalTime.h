#pragma once

#include <ctime>

namespace imbrix {

// The calendar time in the system's zone of a moment in seconds since 1970, as a photo's own
// clock would have shown it; safe from any thread, unlike std::localtime.
inline std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

}  // namespace imbrix

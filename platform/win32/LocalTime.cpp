/*
 * Breaks seconds since the epoch into local calendar fields through localtime_s.
 */
#include "platform/LocalTime.h"

namespace imbrix {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_s(&local, &seconds);
  return local;
}

}  // namespace imbrix

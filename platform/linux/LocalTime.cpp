/*
 * Converts seconds since the epoch to local calendar time with localtime_r.
 */
#include "platform/LocalTime.h"

namespace imbrix {

std::tm LocalTime(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace imbrix

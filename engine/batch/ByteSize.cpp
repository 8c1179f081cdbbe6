/*
 * Turns a size typed with an optional unit into a byte count, and a byte count into short text in
 * thousands.
 */
#include "engine/batch/ByteSize.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace imbrix {

std::optional<std::uint64_t> ParseByteSize(std::string_view text) {
  std::size_t end = 0;
  long double whole = 0, fraction = 0, scale = 1;
  bool digits = false, point = false;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits = true;
      // Digits after the point add scaled tenths, hundredths and so on; "1.5GiB" gives whole 1,
      // fraction 0.5.
      if (point)
        fraction += (scale /= 10) * (c - '0');
      else
        whole = whole * 10 + (c - '0');
    } else if ((c == '.' || c == ',') && !point) {
      // Only the first point or comma counts; a second one starts the unit, which then fails
      // ("1.2.3").
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  std::string unit(text.substr(end));
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::string_view kPowers = "kmgt";
  long double factor = 1;
  // No unit or "b" means plain bytes.
  if (!unit.empty() && unit != "b") {
    const auto power = kPowers.find(unit[0]);
    const std::string rest = unit.substr(1);
    if (power == std::string_view::npos || !(rest.empty() || rest == "ib" || rest == "b"))
      return std::nullopt;
    // A letter's place in "kmgt" plus one is the power: "1.5gib" gives 1.5 × 1024³ = 1610612736.
    factor = std::pow(rest == "b" ? 1000.0L : 1024.0L, static_cast<long double>(power + 1));
  }
  const long double bytes = std::floor((whole + fraction) * factor);
  // Sizes too large for a 64-bit count are refused.
  if (bytes >= 18446744073709551615.0L) return std::nullopt;
  return static_cast<std::uint64_t>(bytes);
}

std::string ShortByteSize(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  const char* const units[] = {"kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  // Switching at 999.95 keeps "1000.0 kB" from printing: 999960 bytes becomes "1.0 MB".
  while (value >= 999.95 && unit + 1 < std::size(units)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

}  // namespace imbrix

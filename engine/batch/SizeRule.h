#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace imbrix {

enum class SizingMode { smResolution, smPercent, smSize, smMaximum };

// The twelve entries of the resolution drop-down, in display order.
inline constexpr std::array<std::string_view, 12> kResolutionEntries = {
    "5 MPix", "4 MPix",    "3 MPix",   "2,5 MPix",  "2 MPix",   "1,5 MPix",
    "1 MPix", "0,75 MPix", "0,5 MPix", "0,25 MPix", "0,2 MPix", "0,1 MPix"};
inline constexpr int kDefaultResolutionIndex = 6;

// The sizing choices of the main window as the size rule reads them. An empty Mode stands for a
// settings file that checks none of the four radio buttons; ResolutionIndex -1 for no selection.
struct SizingSettings {
  std::optional<SizingMode> Mode = SizingMode::smResolution;
  int ResolutionIndex = kDefaultResolutionIndex;
  long double Percent = 50;
  long double SizeX = 1024;
  long double SizeY = 768;
  bool CanEnlarge = false;
  friend bool operator==(const SizingSettings&, const SizingSettings&) = default;
};

struct TargetSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TargetSize&, const TargetSize&) = default;
};

// Rounds to a 40-bit significand, ties away from zero: the value a 6-byte real variable holds.
long double StoreReal48(long double value);

// Reads a decimal number with a point or a comma as decimal separator; anything that is not a
// number gives 0. The result is held as a 6-byte real.
long double ParseRealValue(std::string_view text);

// The target size of a W x H source. Without a mode, or in resolution mode without an entry, the
// source size is kept, so such a run re-encodes every file unscaled.
TargetSize CalcTargetSize(int32_t width, int32_t height, const SizingSettings& settings);

}  // namespace imbrix

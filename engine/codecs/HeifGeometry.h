#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace imbrix {

struct ShownSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const ShownSize&) const = default;
};

// The size the primary image of a HEIF file shows once its transformations (irot, clap, in the
// order its item lists them) act on its coded size, as libheif applies them when it decodes.
// libheif 1.15 says the same of the header only where they follow the item's ispe; files that
// list them first (real sample sets do) decode to another size than it declares. None where the
// file's boxes cannot be read so, or where what the coded size is cannot be told from them:
// libheif's header holds then.
std::optional<ShownSize> HeifShownSize(const std::uint8_t* data, std::size_t size, ShownSize coded);

}  // namespace imbrix

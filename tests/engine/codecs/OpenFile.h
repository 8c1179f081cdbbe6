#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/FormatTable.h"
#include "tests/support/Fixtures.h"

namespace imbrix::test {

// The decoder of a file's bytes, as a batch opens it: by their signature, JPEG for what has
// none known.
inline std::unique_ptr<Decoder> OpenBytes(const std::vector<std::uint8_t>& bytes,
                                          std::size_t memoryLimit = SIZE_MAX,
                                          MetadataParts parts = MetadataParts::All) {
  Buffer data(bytes.size());
  if (!bytes.empty()) std::memcpy(data.Data(), bytes.data(), bytes.size());
  const ImageFormat format = CodecFor(FormatOfData(bytes.data(), bytes.size())).Format;
  return OpenDecoder(format, std::move(data), parts, memoryLimit);
}

inline std::unique_ptr<Decoder> OpenFile(const std::string& path,
                                         std::size_t memoryLimit = SIZE_MAX) {
  return OpenBytes(ReadBytes(path), memoryLimit);
}

// The whole picture, decoded at 1/reduction of its size onto background.
inline Raster DecodedWhole(Decoder& decoder, int reduction = 1, Rgb background = {}) {
  Raster raster(Reduced(decoder.Width(), reduction), Reduced(decoder.Height(), reduction), SIZE_MAX,
                decoder.Channels());
  decoder.DecodeInto(raster, reduction, background);
  return raster;
}

inline std::vector<std::uint8_t> PixelsOf(const Raster& raster) {
  return {raster.Row(0), raster.Row(0) + raster.Stride() * raster.Height()};
}

}  // namespace imbrix::test

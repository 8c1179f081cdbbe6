#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/codecs/ForeignImage.h"

// Each format's decoder, made by LoadForeignImage, and encoder, called by EncodeForeign, where
// the build has its library.
namespace imbrix {

std::unique_ptr<ForeignImage> LoadPngImage(Buffer data, MetadataParts parts,
                                           std::size_t memoryLimit);
std::unique_ptr<ForeignImage> LoadWebPImage(Buffer data, MetadataParts parts,
                                            std::size_t memoryLimit);
std::unique_ptr<ForeignImage> LoadHeifImage(ImageFormat format, Buffer data, MetadataParts parts,
                                            std::size_t memoryLimit);

Buffer EncodePng(const Raster& picture, const ResultMetadata& metadata);
Buffer EncodeWebP(const Raster& picture, int quality, bool lossless,
                  const ResultMetadata& metadata);

// XMP as a JPEG segment holds it: behind its namespace; left out (and capped said) where it
// would not fit one segment.
void AddXmp(ImageMetadata& metadata, const std::uint8_t* packet, std::size_t size);

// The headers that JPEG segments put before EXIF and XMP, which other formats leave out.
inline constexpr std::string_view kExifHeader("Exif\0\0", 6);
inline constexpr std::string_view kXmpNamespace("http://ns.adobe.com/xap/1.0/\0", 29);

}  // namespace imbrix

/*
 * Reads and writes formats other than JPEG. LoadForeignImage picks the library for a format this
 * build reads, then rejects bad header sizes. EncodeForeign writes RGB pictures as PNG or WebP.
 * The helpers composite RGBA onto a background and wrap EXIF and XMP as a JPEG segment holds them.
 * Which formats are available follows the IMBRIX_READS_* macros, which FormatReadable,
 * FormatWritable and the #if blocks all consult, so these must agree.
 */
#include "engine/codecs/ForeignImage.h"

#include <cstring>
#include <string_view>

#include "engine/codecs/ForeignCodecs.h"
#include "engine/codecs/Limits.h"
#include "platform/Failure.h"

namespace imbrix {

void ForeignImage::CheckRaster(const Raster& raster) const {
  // Only three channels pass, because a foreign image always decodes to composited RGB.
  if (raster.Width() != width_ || raster.Height() != height_ || raster.Channels() != 3)
    throw Failure("The raster does not have the image's size.");
}

bool FormatReadable(ImageFormat format) {
  switch (format) {
    case ImageFormat::Jpeg:
      return true;
    case ImageFormat::Png:
      return IMBRIX_READS_PNG;
    case ImageFormat::WebP:
      return IMBRIX_READS_WEBP;
    case ImageFormat::Heic:
    case ImageFormat::Avif:
      return IMBRIX_READS_HEIF;
  }
  // Reached only for a value outside the enumerators.
  return false;
}

std::unique_ptr<ForeignImage> LoadForeignImage(ImageFormat format, Buffer data, MetadataParts parts,
                                               std::size_t memoryLimit) {
  // JPEG counts as readable but is not loaded through this path, so it fails with the same message
  // as an unbuilt format.
  if (!FormatReadable(format) || format == ImageFormat::Jpeg)
    throw Failure(std::string("This build of Imbrix does not read ") + FormatTitle(format) +
                  " files.");
  std::unique_ptr<ForeignImage> image;
#if IMBRIX_READS_PNG
  if (format == ImageFormat::Png) image = LoadPngImage(std::move(data), parts, memoryLimit);
#endif
#if IMBRIX_READS_WEBP
  if (format == ImageFormat::WebP) image = LoadWebPImage(std::move(data), parts, memoryLimit);
#endif
#if IMBRIX_READS_HEIF
  if (format == ImageFormat::Heic || format == ImageFormat::Avif)
    image = LoadHeifImage(format, std::move(data), parts, memoryLimit);
#endif
  // image is still null if no #if block assigned it.
  if (!image) throw Failure("The file cannot be read.");
  // Built before the checks so that both messages can show the size, for example "0 x 480".
  const std::string size = std::to_string(image->Width()) + " x " + std::to_string(image->Height());
  if (image->Width() < 1 || image->Height() < 1)
    throw Failure("The image size " + size + " has an empty side.");
  if (image->Width() > kMaxImageSide || image->Height() > kMaxImageSide)
    throw Failure("The image size " + size + " is larger than a JPEG file can hold.");
  return image;
}

bool FormatWritable(ImageFormat format) {
  return format == ImageFormat::Jpeg || (format == ImageFormat::Png && IMBRIX_READS_PNG) ||
         (format == ImageFormat::WebP && IMBRIX_READS_WEBP);
}

Buffer EncodeForeign(ImageFormat format, const Raster& picture, int quality, bool lossless,
                     const ResultMetadata& metadata) {
  // Checked before writability, so any picture without exactly three channels gets this message,
  // even for a format this build cannot write.
  if (picture.Channels() != 3)
    throw Failure(std::string("A CMYK photo is written as ") + FormatTitle(format) +
                  " only when it is converted to sRGB (--srgb, with its colour profile).");
  if (!FormatWritable(format) || format == ImageFormat::Jpeg)
    throw Failure(std::string("This build of Imbrix does not write ") + FormatTitle(format) +
                  " files.");
#if IMBRIX_READS_PNG
  if (format == ImageFormat::Png) return EncodePng(picture, metadata);
#endif
#if IMBRIX_READS_WEBP
  if (format == ImageFormat::WebP) return EncodeWebP(picture, quality, lossless, metadata);
#endif
  (void)quality;
  (void)lossless;
  (void)metadata;
  // Each format that FormatWritable lets through returns inside its #if block; this return keeps
  // the function complete in every build, and the casts above keep unused parameters from warning.
  return {};
}

void CompositeRow(const std::uint8_t* rgba, std::uint8_t* rgb, std::int32_t width, Rgb background) {
  // An array, so the loop below can index the background by channel.
  const std::uint8_t under[3] = {background.R, background.G, background.B};
  for (std::int32_t x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<std::uint8_t>((rgba[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
  }
}

ByteVector ExifFromTiff(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kHeader = kExifHeader;
  // A leading "Exif\0\0" is stripped, so that both forms are accepted and the header is added back
  // exactly once.
  if (size >= kHeader.size() && std::memcmp(data, kHeader.data(), kHeader.size()) == 0) {
    data += kHeader.size();
    size -= kHeader.size();
  }
  // The 8-byte TIFF header starts with "II" and 42 in little-endian order, or "MM" and 42 in
  // big-endian order.
  const bool tiff =
      size >= 8 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                    (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
  // A JPEG segment holds at most 65533 bytes after its length.
  if (!tiff || size > 65533 - kHeader.size()) return {};
  // The result always begins with the header, so a 1000-byte TIFF block comes out as 1006 bytes,
  // never more than 65533.
  ByteVector exif(kHeader.begin(), kHeader.end());
  exif.insert(exif.end(), data, data + size);
  return exif;
}

void AddXmp(ImageMetadata& metadata, const std::uint8_t* packet, std::size_t size) {
  constexpr std::string_view kNamespace = kXmpNamespace;
  // Set even when the packet is dropped, so the metadata still records that the file held XMP.
  metadata.HoldsMore = true;
  // The 29-byte namespace leaves at most 65504 bytes for the packet in one segment.
  if (size > 65533 - kNamespace.size()) {
    metadata.Capped = true;
    return;
  }
  ByteVector xmp(kNamespace.begin(), kNamespace.end());
  xmp.insert(xmp.end(), packet, packet + size);
  // Each call appends another packet, so a file with several XMP packets keeps them all.
  metadata.Xmp.push_back(std::move(xmp));
}

}  // namespace imbrix

#include "engine/codecs/ImageFormat.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace imbrix {
namespace {

struct FormatNames {
  const char* Name;
  const char* Title;
  const char* Extension;
};
constexpr std::array<FormatNames, kImageFormats> kNames{{
    {"jpeg", "JPEG", "jpg"},
    {"heic", "HEIC", "heic"},
    {"avif", "AVIF", "avif"},
    {"webp", "WebP", "webp"},
    {"png", "PNG", "png"},
}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool BrandIs(const std::uint8_t* brand, const char* name) {
  return std::memcmp(brand, name, 4) == 0;
}

// An ISO base media file: the brands of its leading file type box ("ftyp").
std::optional<ImageFormat> HeifFormat(const std::uint8_t* data, std::size_t size) {
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return std::nullopt;
  const std::size_t boxSize = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                              (std::size_t{data[2]} << 8) | data[3];
  if (boxSize < 16) return std::nullopt;
  const std::size_t end = boxSize < size ? boxSize : size;
  bool heic = false, avif = false, heif = false;
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::uint8_t* brand = data + at;
    avif = avif || BrandIs(brand, "avif") || BrandIs(brand, "avis");
    heic = heic || BrandIs(brand, "heic") || BrandIs(brand, "heix") || BrandIs(brand, "heim") ||
           BrandIs(brand, "heis") || BrandIs(brand, "hevc") || BrandIs(brand, "hevx");
    heif = heif || BrandIs(brand, "mif1") || BrandIs(brand, "msf1");
  }
  if (avif && !heic) return ImageFormat::Avif;
  if (heic || heif) return ImageFormat::Heic;  // a plain HEIF image is HEVC in practice
  return avif ? std::optional(ImageFormat::Avif) : std::nullopt;
}

}  // namespace

std::optional<ImageFormat> FormatOfData(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::Png;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
    return ImageFormat::WebP;
  return HeifFormat(data, size < kSignatureBytes ? size : kSignatureBytes);
}

std::optional<ImageFormat> FormatOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = Lower(name.substr(dot + 1));
  if (extension == "jpg" || extension == "jpeg") return ImageFormat::Jpeg;
  if (extension == "heic" || extension == "heif" || extension == "hif") return ImageFormat::Heic;
  if (extension == "avif") return ImageFormat::Avif;
  if (extension == "webp") return ImageFormat::WebP;
  if (extension == "png") return ImageFormat::Png;
  return std::nullopt;
}

const char* FormatName(ImageFormat format) {
  return kNames[static_cast<std::size_t>(format)].Name;
}

const char* FormatTitle(ImageFormat format) {
  return kNames[static_cast<std::size_t>(format)].Title;
}

std::optional<ImageFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  if (lower == "jpg") return ImageFormat::Jpeg;
  if (lower == "heif" || lower == "hif") return ImageFormat::Heic;
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (lower == kNames[i].Name) return static_cast<ImageFormat>(i);
  return std::nullopt;
}

FormatSet FormatsNamed(std::string_view list) {
  if (Lower(list) == "all") return kAllFormats;
  FormatSet formats = 0;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    const std::optional<ImageFormat> format = FormatNamed(name);
    if (!format) throw std::invalid_argument("unknown format \"" + std::string(name) + "\"");
    formats |= FormatBit(*format);
    if (comma == std::string_view::npos) return formats;
    list.remove_prefix(comma + 1);
  }
}

const char* ResultExtension(ImageFormat format) {
  return kNames[static_cast<std::size_t>(format)].Extension;
}

std::string WithExtension(std::string_view name, ImageFormat format) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  const bool hasExtension =
      dot != std::string_view::npos && dot > (slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(hasExtension ? name.substr(0, dot) : name) + '.' + ResultExtension(format);
}

std::string ResultFileName(std::string_view name, FormatSet formats, ImageFormat output) {
  const std::optional<ImageFormat> named = FormatOfName(name);
  if ((formats == kJpegOnly && output == ImageFormat::Jpeg) || named == output)
    return std::string(name);
  // "notes.jpg.bak" stays as it is for JPEG; "IMG_1.HEIC" becomes "IMG_1.jpg".
  if (output == ImageFormat::Jpeg && !named) return std::string(name);
  return WithExtension(name, output);
}

}  // namespace imbrix

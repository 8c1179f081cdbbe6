/*
 * Answers every question about formats by walking the format table through CodecOf, row by row
 * from 0 to kImageFormats - 1, so where two rows match a name, extension or signature, the earlier
 * one wins. Sets of formats are bit masks built with FormatBit, and the naming of results combines
 * FormatOfName with the rule that a JPEG-in, JPEG-out run keeps its names.
 */
#include "engine/codecs/ImageFormat.h"

#include <stdexcept>
#include <vector>

#include "engine/codecs/FormatTable.h"

namespace imbrix {
namespace {

// Only ASCII letters are folded; other bytes stay as they are, so names compare case-blind only in
// ASCII.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::optional<ImageFormat> FormatOfName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot is no extension: ".heic" as a whole name names no format.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string extension = Lower(name.substr(dot + 1));
  for (int i = 0; i < kImageFormats; ++i) {
    const FormatCodec& codec = CodecOf(static_cast<ImageFormat>(i));
    for (const char* known : codec.Extensions)
      if (known != nullptr && extension == known) return codec.Format;
  }
  return std::nullopt;
}

std::optional<ImageFormat> FormatOfData(const std::uint8_t* data, std::size_t size) {
  // Each row's Signature sees at most kSignatureBytes, or fewer where the file is shorter, so
  // every signature test must cope with short data.
  if (size > kSignatureBytes) size = kSignatureBytes;
  for (int i = 0; i < kImageFormats; ++i)
    if (const FormatCodec& codec = CodecOf(static_cast<ImageFormat>(i));
        codec.Signature(data, size))
      return codec.Format;
  return std::nullopt;
}

bool FormatReadable(ImageFormat format) {
  return CodecOf(format).Open != nullptr;
}

bool FormatWritable(ImageFormat format) {
  return CodecOf(format).Make != nullptr;
}

const char* FormatName(ImageFormat format) {
  return CodecOf(format).Name;
}

const char* FormatTitle(ImageFormat format) {
  return CodecOf(format).Title;
}

std::optional<ImageFormat> FormatNamed(std::string_view name) {
  const std::string lower = Lower(name);
  for (int i = 0; i < kImageFormats; ++i) {
    const FormatCodec& codec = CodecOf(static_cast<ImageFormat>(i));
    if (lower == codec.Name) return codec.Format;
    for (const char* other : codec.OtherNames)
      if (other != nullptr && lower == other) return codec.Format;
  }
  return std::nullopt;
}

FormatSet FormatsNamed(std::string_view list) {
  // "all", in any case, gives every format, including any this build cannot read.
  if (Lower(list) == "all") return kAllFormats;
  FormatSet formats = 0;
  // Pieces are not trimmed: in "jpeg, png" the second piece is looked up as " png", space
  // included, and throws if no row has that name.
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
  // The first extension of a row is the one results get.
  return CodecOf(format).Extensions[0];
}

std::string WithExtension(std::string_view name, ImageFormat format) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t dot = name.rfind('.');
  // The dot must come after the first character of the last path part: "dir.d/file" and "a/.x"
  // have none and become "dir.d/file.jpg" and "a/.x.jpg".
  const bool hasExtension =
      dot != std::string_view::npos && dot > (slash == std::string_view::npos ? 0 : slash + 1);
  return std::string(hasExtension ? name.substr(0, dot) : name) + '.' + ResultExtension(format);
}

bool RenamesResults(FormatSet formats, ImageFormat output) {
  // False only for the window's run: formats exactly JPEG and output JPEG.
  return formats != FormatBit(kWindowFormat) || output != kWindowFormat;
}

std::string ResultFileName(std::string_view name, FormatSet formats, ImageFormat output) {
  const std::optional<ImageFormat> named = FormatOfName(name);
  // named == output is false where the name has no known extension, so with a WebP output
  // "notes.bak" becomes "notes.webp".
  if (!RenamesResults(formats, output) || named == output) return std::string(name);
  // "notes.jpg.bak" stays as it is for JPEG; "IMG_1.HEIC" becomes "IMG_1.jpg".
  if (output == kWindowFormat && !named) return std::string(name);
  return WithExtension(name, output);
}

std::string FormatList(FormatSet formats, bool titles, std::string_view last) {
  std::vector<const char*> names;
  for (int i = 0; i < kImageFormats; ++i)
    if (const auto format = static_cast<ImageFormat>(i); (formats & FormatBit(format)) != 0)
      names.push_back(titles ? FormatTitle(format) : FormatName(format));
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // One name gets no separator; two are joined by last alone; more get ", " except before the
    // final one.
    if (i > 0) list += i + 1 == names.size() ? last : std::string_view(", ");
    list += names[i];
  }
  return list;
}

std::string MediaTypeList(FormatSet formats) {
  std::string list;
  for (int i = 0; i < kImageFormats; ++i)
    if (const auto format = static_cast<ImageFormat>(i); (formats & FormatBit(format)) != 0)
      for (const char* type : CodecOf(format).MediaTypes)
        if (type != nullptr) list.append(type).push_back(';');
  return list;
}

FormatSet FormatsWritten() {
  return FormatsWhere(&FormatCodec::Written);
}

FormatSet FormatsLossless() {
  return FormatsWhere(&FormatCodec::Lossless);
}

// Writable formats are checked first, so an encoder is made only for those, and each is asked
// whether it accepts alpha.
FormatSet FormatsKeepingAlpha() {
  FormatSet formats = 0;
  for (int i = 0; i < kImageFormats; ++i)
    if (const auto format = static_cast<ImageFormat>(i);
        FormatWritable(format) && MakeEncoder(format)->Accepts().Alpha)
      formats |= FormatBit(format);
  return formats;
}

FormatSet FormatsRead() {
  FormatSet formats = 0;
  for (int i = 0; i < kImageFormats; ++i)
    if (FormatReadable(static_cast<ImageFormat>(i)))
      formats |= FormatBit(static_cast<ImageFormat>(i));
  return formats;
}

}  // namespace imbrix

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imbrix {

// The picture formats a run can read. JPEG is the window's; the others come from phones
// (HEIC), the web (WebP, AVIF) and screenshots (PNG).
enum class ImageFormat : std::uint8_t { Jpeg, Heic, Avif, WebP, Png };
inline constexpr int kImageFormats = 5;

// A set of formats, one bit each.
using FormatSet = unsigned;
constexpr FormatSet FormatBit(ImageFormat format) {
  return 1u << static_cast<unsigned>(format);
}
inline constexpr FormatSet kJpegOnly = FormatBit(ImageFormat::Jpeg);

// The format the window reads and writes. A file whose bytes are of no format known is tried
// as one, so that its decoder says why it is none; a result whose source's name names no
// picture format keeps that name when written in it.
inline constexpr ImageFormat kWindowFormat = ImageFormat::Jpeg;
inline constexpr FormatSet kAllFormats = (1u << kImageFormats) - 1;

// The format a file's first bytes say it is; none for anything else. HEIF files tell HEIC
// from AVIF by the brands of their file type box.
std::optional<ImageFormat> FormatOfData(const std::uint8_t* data, std::size_t size);
// How many first bytes FormatOfData needs at most.
inline constexpr std::size_t kSignatureBytes = 64;

// The format a file name's extension stands for (".heic", ".avif", ".webp", ".png", ...);
// none for other extensions. Only for telling the user about files a scan left out: what a
// file is, its content says.
std::optional<ImageFormat> FormatOfName(std::string_view name);

// "jpeg", "heic", "avif", "webp", "png": the names of --formats and --output-format.
const char* FormatName(ImageFormat format);
// "JPEG", "HEIC", ...: the name for people.
const char* FormatTitle(ImageFormat format);
// A name of FormatName, or "jpg", "heif", "hif"; none for anything else.
std::optional<ImageFormat> FormatNamed(std::string_view name);
// A list such as "jpeg,heic,png", or "all"; fails with std::invalid_argument naming what it
// does not know.
FormatSet FormatsNamed(std::string_view list);
// The extension of a result in this format, without its dot: "jpg", "webp", "png".
const char* ResultExtension(ImageFormat format);

// Whether this build reads the format, and writes results in it.
bool FormatReadable(ImageFormat format);
bool FormatWritable(ImageFormat format);
// The formats this build reads; those Imbrix writes (where the build has their libraries);
// those with a lossless mode; those whose results keep a source's transparency.
FormatSet FormatsRead();
FormatSet FormatsWritten();
FormatSet FormatsLossless();
FormatSet FormatsKeepingAlpha();
// formats for help and messages, in the table's order: their names ("jpeg, webp or png") or
// titles ("HEIC, AVIF and PNG"), the last joined by last (" or ").
std::string FormatList(FormatSet formats, bool titles, std::string_view last);
// The media types of formats, each ended by ";", as a desktop entry's MimeType lists them.
std::string MediaTypeList(FormatSet formats);

// name with its extension changed to the format's: "IMG_1.HEIC" -> "IMG_1.jpg"; a name
// without an extension gets one.
std::string WithExtension(std::string_view name, ImageFormat format);

// The name of the result of a source of this name, in a run that takes formats and writes
// output: the source's own name, where the run is the window's (JPEG in, JPEG out) or the
// name's extension is already the output's; else the output format's extension in place of
// the name's, where that names a picture format or the output is not JPEG.
std::string ResultFileName(std::string_view name, FormatSet formats, ImageFormat output);
// Whether ResultFileName may give another name than the source's: in a run that is not the
// window's (its format in and out).
bool RenamesResults(FormatSet formats, ImageFormat output);

}  // namespace imbrix

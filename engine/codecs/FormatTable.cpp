/*
 * Keeps one row per ImageFormat with its names, extensions, media types, signature test, decoder
 * and encoder factories and behaviour flags. OpenDecoder and MakeEncoder are routed through those
 * rows. Rows are indexed by the enum's value, which a static_assert checks at compile time. A
 * row's Open or Make is nullptr where the build lacks the library, as chosen by the IMBRIX_HAS_*
 * macros, and both entry points turn that into a Failure. OpenDecoder also rejects a decoded size
 * with an empty side or a side over kMaxImageSide.
 */
#include "engine/codecs/FormatTable.h"

#include <cstring>
#include <string>

#include "engine/codecs/Codecs.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

bool IsJpeg(const std::uint8_t* data, std::size_t size) {
  // The JPEG start-of-image marker FF D8, followed by the FF that begins the next marker.
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool IsPng(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return size >= 8 && std::memcmp(data, kPng, 8) == 0;
}

bool IsWebP(const std::uint8_t* data, std::size_t size) {
  // A RIFF container whose form type is WEBP; bytes 4 to 7, the RIFF length, are not checked.
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool BrandIs(const std::uint8_t* brand, const char* name) {
  // Compares exactly four bytes, so name needs no terminator inside the brand.
  return std::memcmp(brand, name, 4) == 0;
}

// An ISO base media file: the brands of its leading file type box ("ftyp") tell HEIC from
// AVIF.
std::optional<ImageFormat> HeifFormat(const std::uint8_t* data, std::size_t size) {
  // Sixteen bytes hold the box size, "ftyp", the major brand and the minor version.
  if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0) return std::nullopt;
  // The box size is a big-endian 32-bit value; any size below 16 is refused at the next check.
  const std::size_t boxSize = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) |
                              (std::size_t{data[2]} << 8) | data[3];
  if (boxSize < 16) return std::nullopt;
  // A box that claims more than the data holds is scanned only as far as the data goes.
  const std::size_t end = boxSize < size ? boxSize : size;
  bool heic = false, avif = false, heif = false;
  // Offset 8 is the major brand and 16 onward are the compatible brands. For example, a 24-byte
  // box is read at 8, 16 and 20.
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    const std::uint8_t* brand = data + at;
    avif = avif || BrandIs(brand, "avif") || BrandIs(brand, "avis");
    heic = heic || BrandIs(brand, "heic") || BrandIs(brand, "heix") || BrandIs(brand, "heim") ||
           BrandIs(brand, "heis") || BrandIs(brand, "hevc") || BrandIs(brand, "hevx");
    heif = heif || BrandIs(brand, "mif1") || BrandIs(brand, "msf1");
  }
  // HEIC brands win over AVIF ones. For example, "avif" with "mif1" gives AVIF, "mif1" alone gives
  // HEIC, and "heic" with "avif" gives HEIC.
  if (avif && !heic) return ImageFormat::Avif;
  if (heic || heif) return ImageFormat::Heic;  // a plain HEIF image is HEVC in practice
  return avif ? std::optional(ImageFormat::Avif) : std::nullopt;
}

bool IsHeic(const std::uint8_t* data, std::size_t size) {
  // Both tests parse the same box, so a file matches at most one of HEIC and AVIF.
  return HeifFormat(data, size) == ImageFormat::Heic;
}

bool IsAvif(const std::uint8_t* data, std::size_t size) {
  return HeifFormat(data, size) == ImageFormat::Avif;
}

// A library's function where this build has the library (IMBRIX_HAS_<NAME> is 1), else none.
#define IMBRIX_IF_BUILT(has, function) IMBRIX_IF_BUILT_EXPANDED(has, function)
// The extra level makes the preprocessor expand has to its 0 or 1 before ## pastes it; pasting
// directly would produce IMBRIX_IF_BUILT_IMBRIX_HAS_PNG. A macro that expands to anything else
// names no defined macro.
#define IMBRIX_IF_BUILT_EXPANDED(has, function) IMBRIX_IF_BUILT_##has(function)
#define IMBRIX_IF_BUILT_1(function) function
// This nullptr is what OpenDecoder and MakeEncoder test to report an unbuilt library.
#define IMBRIX_IF_BUILT_0(function) nullptr

// In the order of ImageFormat.
constexpr std::array<FormatCodec, kImageFormats> kCodecs{{
    {.Format = ImageFormat::Jpeg,
     .Name = "jpeg",
     .Title = "JPEG",
     .OtherNames = {"jpg"},
     .Extensions = {"jpg", "jpeg", "jpe", "jfif"},
     .MediaTypes = {"image/jpeg"},
     .Signature = IsJpeg,
     .Open = OpenJpeg,
     .Make = MakeJpegEncoder,
     .Written = true,
     .Lossless = false,
     .LibraryChoice = true,
     .SizeSearch = true,
     .SkipUnreadable = true,
     .CopyWhenUnchanged = true},
    {.Format = ImageFormat::Heic,
     .Name = "heic",
     .Title = "HEIC",
     .OtherNames = {"heif", "hif"},
     .Extensions = {"heic", "heif", "hif"},
     .MediaTypes = {"image/heic", "image/heif"},
     .Signature = IsHeic,
     .Open = IMBRIX_IF_BUILT(IMBRIX_HAS_HEIF, OpenHeif),
     .Make = nullptr,
     .Written = false,
     .Lossless = false,
     .LibraryChoice = false,
     .SizeSearch = false,
     .SkipUnreadable = false,
     .CopyWhenUnchanged = false},
    {.Format = ImageFormat::Avif,
     .Name = "avif",
     .Title = "AVIF",
     .OtherNames = {},
     .Extensions = {"avif"},
     .MediaTypes = {"image/avif"},
     .Signature = IsAvif,
     .Open = IMBRIX_IF_BUILT(IMBRIX_HAS_HEIF, OpenHeif),
     .Make = nullptr,
     .Written = false,
     .Lossless = false,
     .LibraryChoice = false,
     .SizeSearch = false,
     .SkipUnreadable = false,
     .CopyWhenUnchanged = false},
    {.Format = ImageFormat::WebP,
     .Name = "webp",
     .Title = "WebP",
     .OtherNames = {},
     .Extensions = {"webp"},
     .MediaTypes = {"image/webp"},
     .Signature = IsWebP,
     .Open = IMBRIX_IF_BUILT(IMBRIX_HAS_WEBP, OpenWebP),
     .Make = IMBRIX_IF_BUILT(IMBRIX_HAS_WEBP, MakeWebPEncoder),
     .Written = true,
     .Lossless = true,
     .LibraryChoice = false,
     .SizeSearch = false,
     .SkipUnreadable = false,
     .CopyWhenUnchanged = false},
    {.Format = ImageFormat::Png,
     .Name = "png",
     .Title = "PNG",
     .OtherNames = {},
     .Extensions = {"png"},
     .MediaTypes = {"image/png"},
     .Signature = IsPng,
     .Open = IMBRIX_IF_BUILT(IMBRIX_HAS_PNG, OpenPng),
     .Make = IMBRIX_IF_BUILT(IMBRIX_HAS_PNG, MakePngEncoder),
     .Written = true,
     .Lossless = false,
     .LibraryChoice = false,
     .SizeSearch = false,
     .SkipUnreadable = false,
     .CopyWhenUnchanged = false},
}};

// Row i must hold format i; the Name check catches a row that the initializer left empty.
constexpr bool InTheEnumsOrder() {
  for (std::size_t i = 0; i < kCodecs.size(); ++i)
    if (kCodecs[i].Format != static_cast<ImageFormat>(i) || kCodecs[i].Name == nullptr)
      return false;
  return true;
}
// Because of this check, CodecOf can index the array directly by the enum value.
static_assert(InTheEnumsOrder(), "a row for every format, in the order of ImageFormat");

}  // namespace

const FormatCodec& CodecOf(ImageFormat format) {
  // No bounds check is made; format must be one of ImageFormat's enumerators.
  return kCodecs[static_cast<std::size_t>(format)];
}

const FormatCodec& CodecFor(std::optional<ImageFormat> format) {
  // No format means the window's format.
  return CodecOf(format.value_or(kWindowFormat));
}

// flag picks a member, so FormatsWhere(&FormatCodec::Written) sets the bits of JPEG, WebP and PNG.
FormatSet FormatsWhere(bool FormatCodec::*flag) {
  FormatSet formats = 0;
  for (const FormatCodec& codec : kCodecs)
    if (codec.*flag) formats |= FormatBit(codec.Format);
  return formats;
}

std::unique_ptr<Decoder> OpenDecoder(ImageFormat format, Buffer data, MetadataParts parts,
                                     std::size_t memoryLimit) {
  const FormatCodec& codec = CodecOf(format);
  // Open is null only where the row was built without its library.
  if (codec.Open == nullptr)
    throw Failure(std::string("This build of Imbrix does not read ") + codec.Title + " files.");
  std::unique_ptr<Decoder> decoder = codec.Open(format, std::move(data), parts, memoryLimit);
  // Built first so that both size messages can show the decoded size.
  const std::string size =
      std::to_string(decoder->Width()) + " x " + std::to_string(decoder->Height());
  // Both sides are checked here, after the header is read, whatever the library accepted.
  if (decoder->Width() < 1 || decoder->Height() < 1)
    throw Failure("The image size " + size + " has an empty side.");
  if (decoder->Width() > kMaxImageSide || decoder->Height() > kMaxImageSide)
    throw Failure("The image size " + size + " is larger than a JPEG file can hold.");
  return decoder;
}

std::unique_ptr<Encoder> MakeEncoder(ImageFormat format, EncoderSettings settings) {
  const FormatCodec& codec = CodecOf(format);
  if (codec.Make == nullptr)
    throw Failure(std::string("This build of Imbrix does not write ") + codec.Title + " files.");
  // settings goes unchanged to the row's Make.
  return codec.Make(settings);
}

}  // namespace imbrix

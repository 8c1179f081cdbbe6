#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"
#include "engine/codecs/ImageFormat.h"

namespace imbrix {

// Everything Imbrix knows of one picture format, in one row: its names, how a file of it is
// told, and its decoder and encoder where this build has them. The only place besides each
// codec's own file that tells one format from another.
struct FormatCodec {
  ImageFormat Format;
  const char* Name;   // in --formats and --output-format: "jpeg"
  const char* Title;  // for people: "JPEG"
  // Other names --formats takes for it ("jpg"), and the extensions of its files ("jpeg"),
  // the result's first; null where there are fewer.
  std::array<const char*, 2> OtherNames;
  std::array<const char*, 4> Extensions;
  // Its media types, as the desktop's file associations name its files; null where fewer.
  std::array<const char*, 2> MediaTypes;
  // Whether a file's first bytes (at most kSignatureBytes) are of this format.
  bool (*Signature)(const std::uint8_t* data, std::size_t size);
  // The decoder, its header read; null where this build has no library for the format.
  std::unique_ptr<Decoder> (*Open)(ImageFormat format, Buffer data, MetadataParts parts,
                                   std::size_t memoryLimit);
  // The encoder; null where Imbrix or this build writes no files of the format. What its
  // results keep of a transparent source, or of CMYK, it says itself (Encoder::Accepts).
  std::unique_ptr<Encoder> (*Make)(EncoderSettings settings);
  bool Written;        // Imbrix writes results in it, where the build has its library
  bool Lossless;       // its encoder has a lossless mode (EncoderSettings::Lossless)
  bool LibraryChoice;  // its results may be written by either JPEG library (EncoderSettings::Jpeg)
  bool SizeSearch;     // its encoder's quality is the scale --max-bytes searches (FitToBytes)
  // A file with its signature whose header cannot be read is skipped without a word, as the
  // window skips what is not a JPEG; a file of another format that cannot be read has failed.
  bool SkipUnreadable;
  // A source of the format, at its own size and with nothing to change, may be copied as its
  // result: a new lossy encode would only lose.
  bool CopyWhenUnchanged;
};

// The row of format.
const FormatCodec& CodecOf(ImageFormat format);
// The formats whose row says flag: FormatsWhere(&FormatCodec::Lossless).
FormatSet FormatsWhere(bool FormatCodec::*flag);
// The row a file of this format, or of no format known, is read by.
const FormatCodec& CodecFor(std::optional<ImageFormat> format);

}  // namespace imbrix

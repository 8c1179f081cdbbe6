#pragma once

namespace imbrix {

// The library that writes JPEG files: libjpeg-turbo, whose bytes the window's results are, or
// jpegli, which gives the same look in fewer bytes.
enum class JpegLibrary { LibjpegTurbo, Jpegli };

// What an encoder is asked for beyond the picture and the quality: each format's own settings
// (the rows of --help's "Formats" that name it), carried to its encoder as one value.
struct EncoderSettings {
  bool Lossless = false;                         // formats with a lossless mode (WebP)
  JpegLibrary Jpeg = JpegLibrary::LibjpegTurbo;  // formats with a choice of library (JPEG)
  bool operator==(const EncoderSettings&) const = default;
};

}  // namespace imbrix

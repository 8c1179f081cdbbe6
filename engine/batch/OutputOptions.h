#pragma once

#include <cstdint>
#include <optional>

#include "engine/codecs/EncoderSettings.h"
#include "engine/codecs/ImageFormat.h"
#include "engine/codecs/MetadataGroups.h"
#include "engine/pixels/Canvas.h"
#include "engine/pixels/Composite.h"
#include "engine/pixels/Resample.h"

namespace imbrix {

// What a result may be beyond the window's: how its pixels are made, what it carries, its
// format. All off by default, so that the defaults give the window's results byte for byte.
struct OutputOptions {
  bool AutoOrient = false;     // turn the pixels upright by their EXIF orientation
  bool ConvertToSrgb = false;  // convert from an embedded colour profile to sRGB
  bool KeepMetadata = false;   // copy EXIF (without thumbnail), profile, XMP and comments
  // With KeepMetadata, what of it: the groups kept, less those stripped. The profile goes
  // only where it is stripped by name.
  MetadataGroups KeepOnly = kAllMetadata;
  MetadataGroups Strip = 0;
  bool KeepDate = false;  // give the result its source's modification time
  // The results' print resolution in dots per inch, where each format keeps one; 0: what
  // each format writes without being asked (JPEG's JFIF says 1:1, with no unit).
  int Dpi = 0;
  // A side the size rule rounds to 0 pixels is 1 instead (a 1 x 1 photo at 50 %, a long
  // panorama in a small box), as other resizers make it; the window's rule fails such a photo.
  bool AtLeastOnePixel = false;
  // How a photo takes the box of an exact size (SizingMode::smSize): stretched onto it, as the
  // window does, or filled or padded to it, placed by Anchor. Other sizings ignore it.
  imbrix::Fit Fit = Fit::Stretch;
  Gravity Anchor = Gravity::Centre;
  // Results of at most this many bytes (0: no limit): the quality searched down to MinQuality,
  // then the pixels shrunk in steps (FitToBytes).
  std::uint64_t MaxBytes = 0;
  int MinQuality = 40;
  // A photo that would come out at its own size with nothing else to change is copied as it
  // is.
  bool CopyUnchanged = false;
  // Nearest neighbour is the window's; a smooth filter decodes at a reduced size where the
  // result is small enough (ShrinkOnLoad), then resamples.
  Filter Scaling = Filter::Nearest;
  bool ShrinkOnLoad = true;  // off: a smooth filter reads the full-size decode too
  bool LinearLight = false;  // a smooth filter weighs light, not sRGB levels (Resample)
  bool Sharpen = false;      // a mild unsharp mask after a reduction, by its size (Sharpen)
  // The source formats taken, by content; a source of another format is skipped as the
  // window skips what is not a JPEG.
  FormatSet Formats = kJpegOnly;
  // Under transparent pixels; unset, white, and a result of a format that keeps alpha (WebP,
  // PNG) keeps the source's instead.
  std::optional<Rgb> Background = std::nullopt;
  // The results' format: progressive JPEG is the window's; WebP lossy at the quality, or
  // lossless; PNG.
  ImageFormat Output = kWindowFormat;
  // What the format's encoder is asked for: lossless WebP, the library that writes JPEG
  // (libjpeg-turbo's bytes are the window's).
  EncoderSettings Encoding{};
};

}  // namespace imbrix

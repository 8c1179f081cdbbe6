#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/batch/MemoryBudget.h"
#include "engine/codecs/ForeignImage.h"
#include "engine/codecs/ImageFormat.h"
#include "engine/codecs/ImageMetadata.h"
#include "engine/codecs/JpegImage.h"
#include "engine/pixels/ColorProfile.h"
#include "engine/pixels/Raster.h"
#include "engine/pixels/Resample.h"
#include "platform/FileStream.h"

namespace imbrix {

// The objects of the one file in hand and the steps that turn a source JPEG into a resized
// progressive JPEG. The batch worker opens and creates Stream and decides on which thread each
// step runs; in the order LoadSource, DecodeSource, AllocateTarget, ScaleImage, ReleaseSource,
// PrepareTarget, SaveTarget, ReleaseTarget the steps resize one file on any single thread.
// Every object has a release step and is freed exactly once; its field is empty afterwards.
// What a result may carry beyond the pixels with their orientation and colour profile; all off
// by default, so that the defaults give the window's results byte for byte.
struct OutputOptions {
  bool AutoOrient = false;     // turn the pixels upright by their EXIF orientation
  bool ConvertToSrgb = false;  // convert from an embedded colour profile to sRGB
  bool KeepMetadata = false;   // copy EXIF (without thumbnail), profile, XMP and comments
  bool KeepDate = false;       // give the result its source's modification time
  // Results of at most this many bytes (0: no limit): the quality searched down to MinQuality,
  // then the pixels shrunk in steps (FitToBytes).
  std::uint64_t MaxBytes = 0;
  int MinQuality = 40;
  // A photo that would come out at its own size with nothing else to change is copied as it
  // is (Unchanged).
  bool CopyUnchanged = false;
  // Nearest neighbour is the window's; a smooth filter decodes at a reduced size where the
  // result is small enough (ReductionFor), then resamples.
  Filter Scaling = Filter::Nearest;
  bool ShrinkOnLoad = true;  // off: a smooth filter reads the full-size decode too
  bool LinearLight = false;  // a smooth filter weighs light, not sRGB levels (Resample)
  // The source formats taken, by content; a source of another format is skipped as the
  // window skips what is not a JPEG.
  FormatSet Formats = kJpegOnly;
  Rgb Background = {};  // under transparent pixels
  // The results' format: progressive JPEG is the window's; WebP lossy at the quality, or
  // lossless; PNG.
  ImageFormat Output = ImageFormat::Jpeg;
  bool Lossless = false;  // WebP
};

class ImagePipeline {
 public:
  // memoryLimit: the most one image may take (MemoryBudget::Bytes).
  explicit ImagePipeline(std::int32_t quality, OutputOptions options = {},
                         std::size_t memoryLimit = MachineMemoryBudget())
      : Quality(quality), Options(options), MemoryLimit(memoryLimit) {}

  // New Jpeg, or Foreign for a source of another format that the options take, loaded from
  // Stream; sets SourceFormat, SourceWidth and SourceHeight, and the metadata and orientation
  // where the options need them. Fails for data that is no image of a format taken; SourceFormat
  // then says what it is, where it is a format Imbrix knows.
  void LoadSource();
  // New SourceBitmap, the decode of Jpeg at 1/reduction of its size (ReductionFor), or of
  // Foreign at its size.
  void DecodeSource(int reduction = 1);
  // What a result of width x height (as displayed) lets the source be decoded at: 1, 2, 4 or
  // 8; always 1 for nearest neighbour, which takes its pixels from the full-size decode, and
  // for formats whose decoders cannot scale.
  int ReductionFor(std::int32_t width, std::int32_t height) const;
  void AllocateTarget(std::int32_t width, std::int32_t height);  // new TargetBitmap
  // SourceBitmap stretched (nearest neighbour) or resampled (a smooth filter) onto
  // TargetBitmap, turned upright and converted to sRGB where the options ask.
  void ScaleImage();
  void ReleaseSource();  // frees Jpeg (source or result), Foreign and SourceBitmap, if present
  // New Jpeg holding TargetBitmap as its picture, and metadata asked for; for another output
  // format, that metadata in Extras.
  void PrepareTarget();
  // What SaveTarget wrote.
  struct Saved {
    bool OwnerKept = true;  // false: the replaced file's owner could not be given to the result
    std::uint64_t Bytes = 0;
    int Quality = 0;
    bool WithinMaxBytes = true;  // false: even the smallest result tried is over MaxBytes
    int Encodes = 0;
  };
  // Compresses Jpeg progressively, within MaxBytes where set (which may shrink TargetBitmap),
  // or TargetBitmap in the output format with Extras; writes and closes Stream, frees Jpeg.
  // beforePlacing sees the result before it takes the target's place.
  Saved SaveTarget(const std::function<void(const Buffer&)>& beforePlacing = {});
  void ReleaseTarget();  // frees TargetBitmap

  // With the source loaded, for a result of width x height: the source's own bytes would do.
  // Its pixels neither shrink nor turn nor change colour, it fits MaxBytes, and it holds no
  // metadata that the result would leave out (with KeepMetadata it keeps all of its own).
  bool Unchanged(std::int32_t width, std::int32_t height) const;
  // Writes the loaded source's bytes as they are and closes Stream, frees Jpeg.
  Saved SaveSource(const std::function<void(const Buffer&)>& beforePlacing = {});

  // With the source loaded: the most memory the file's remaining steps hold at once for a
  // target of width x height (compressed source, coefficient buffers, rasters, result).
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height) const;

  // The decoder's warnings: damaged or truncated data, decoded as far as it went.
  int DecoderWarnings() const;

  std::unique_ptr<JpegImage> Jpeg;
  std::unique_ptr<ForeignImage> Foreign;
  ResultMetadata Extras;  // what a result in another format than JPEG carries
  std::unique_ptr<Raster> SourceBitmap;
  std::unique_ptr<Raster> TargetBitmap;
  std::unique_ptr<FileStream> Stream;
  // The source's size as displayed: its width and height swapped when it is turned upright.
  std::int32_t DisplayWidth() const { return Orientation >= 5 ? SourceHeight : SourceWidth; }
  std::int32_t DisplayHeight() const { return Orientation >= 5 ? SourceWidth : SourceHeight; }

  std::int32_t SourceWidth = 0;
  std::int32_t SourceHeight = 0;
  int Channels = 3;  // of both rasters: 4 for a CMYK source, kept CMYK unless converted
  const std::int32_t Quality;
  const OutputOptions Options;
  const std::size_t MemoryLimit;
  // EXIF and profile always (every result carries the orientation and profile it needs to
  // show as its source did), XMP and comments where the options keep them.
  ImageMetadata Metadata;
  std::optional<ImageFormat> SourceFormat;  // what the source's signature says
  int StoredOrientation = 1;                // what the source's EXIF says
  // The source format's own layout turned the pixels upright (HEIF): an EXIF orientation in
  // the source is stale, and a kept EXIF block says 1.
  bool OrientedByFormat = false;
  int Orientation = 1;                            // applied while scaling; 1 unless AutoOrient
  ProfileOutcome Profile = ProfileOutcome::None;  // what became of the colour profile
  bool ExifDropped = false;  // the source's EXIF could not be kept intact and was left out
};

}  // namespace imbrix

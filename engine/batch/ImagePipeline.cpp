/*
 * Carries one photo from its bytes to the result written into Stream. LoadSource reads the bytes,
 * picks the JPEG decoder or a foreign one by content, and gathers metadata and orientation.
 * DecodeSource, AllocateTarget and ScaleImage then fill the target raster; ReleaseSource frees the
 * source side, and PrepareTarget and SaveTarget build the result's metadata and encode it. The
 * Jpeg member holds the source decoder first and, for JPEG output after PrepareTarget, the
 * result's encoder. Unchanged, SaveSource and MemoryNeed read the loaded source, so they must run
 * before ReleaseSource.
 */
#include "engine/batch/ImagePipeline.h"

#include <algorithm>

#include "engine/codecs/FitToBytes.h"
#include "engine/pixels/Stretch.h"
#include "platform/Failure.h"

namespace imbrix {

// The outcomes of an earlier photo are reset first, and SourceFormat is cleared before reading, so
// a failed read leaves it empty.
void ImagePipeline::LoadSource() {
  Profile = ProfileOutcome::None;
  ExifDropped = false;
  OrientedByFormat = false;
  SourceFormat.reset();
  Buffer data = Stream->ReadAll(MemoryLimit);
  SourceFormat = FormatOfData(data.Data(), data.Size());
  // Without KeepMetadata, only what the pixels need is read: the orientation and the profile.
  const MetadataParts parts =
      Options.KeepMetadata ? MetadataParts::All : MetadataParts::OrientationAndProfile;
  // Content that no format recognises goes the JPEG way: where JPEG is among the asked formats,
  // the JPEG decoder then fails with its reason; where it is not, the no-image failure is thrown.
  const ImageFormat format = SourceFormat.value_or(ImageFormat::Jpeg);
  if ((Options.Formats & FormatBit(format)) == 0)
    throw Failure(SourceFormat ? std::string("The file is a ") + FormatTitle(format) + " image."
                               : std::string("The file is no image of a format Imbrix reads."));
  if (format == ImageFormat::Jpeg) {  // or what is no image at all: the decoder says why
    Jpeg = std::make_unique<JpegImage>(MemoryLimit);
    Jpeg->LoadFromMemory(std::move(data));
    SourceWidth = Jpeg->Width();
    SourceHeight = Jpeg->Height();
    Channels = Jpeg->Channels();
    // The metadata is read from the decoder's copy, since data was moved into it.
    Metadata = ReadJpegMetadata(Jpeg->Data().Data(), Jpeg->Data().Size(), parts);
  } else {
    Foreign = LoadForeignImage(format, std::move(data), parts, MemoryLimit);
    SourceWidth = Foreign->Width();
    SourceHeight = Foreign->Height();
    // Foreign images are decoded to three channels, with Background passed to DecodeInto.
    Channels = 3;
    Metadata = Foreign->Metadata();
    // Where the format has already applied an orientation other than 1, StoredOrientation becomes
    // 1 so the pixels are not turned twice.
    OrientedByFormat = Foreign->Oriented() && ExifOrientation(Metadata.Exif) != 1;
  }
  StoredOrientation = OrientedByFormat ? 1 : ExifOrientation(Metadata.Exif);
  // With AutoOrient off, Orientation stays 1, but StoredOrientation is kept so that PrepareTarget
  // can write it back.
  Orientation = Options.AutoOrient ? StoredOrientation : 1;
}

int ImagePipeline::DecoderWarnings() const {
  return Jpeg ? Jpeg->Warnings() : Foreign ? Foreign->Warnings() : 0;
}

void ImagePipeline::DecodeSource(int reduction) {
  // The raster's size check comes before any pixel or coefficient memory is taken.
  SourceBitmap =
      std::make_unique<Raster>(JpegImage::Reduced(SourceWidth, reduction),
                               JpegImage::Reduced(SourceHeight, reduction), MemoryLimit, Channels);
  if (Foreign)
    Foreign->DecodeInto(*SourceBitmap, Options.Background);
  else
    Jpeg->DecodeInto(*SourceBitmap, reduction);
}

int ImagePipeline::ReductionFor(std::int32_t width, std::int32_t height) const {
  // Nearest neighbour and foreign decoders both decode at full size.
  if (Options.Scaling == Filter::Nearest || !Options.ShrinkOnLoad || Foreign) return 1;
  // width and height are the upright result's: for a stored 4000 x 3000 photo with orientation 6
  // and an 866 x 1155 result, 1155 x 866 is compared with 4000 x 3000.
  if (Orientation >= 5) std::swap(width, height);  // the stored picture's sides
  return ShrinkOnLoad(SourceWidth, SourceHeight, width, height);
}

void ImagePipeline::AllocateTarget(std::int32_t width, std::int32_t height) {
  TargetBitmap = std::make_unique<Raster>(width, height, MemoryLimit, Channels);
}

void ImagePipeline::ScaleImage() {
  // Nearest neighbour scales and turns in one pass.
  if (Options.Scaling == Filter::Nearest) {
    StretchNearest(*SourceBitmap, *TargetBitmap, Orientation);
  } else if (Orientation == 1) {
    Resample(*SourceBitmap, *TargetBitmap, Options.Scaling, Options.LinearLight);
  } else {  // resampled as stored, then turned: a stretch onto the same size only moves pixels
    const bool swapped = Orientation >= 5;
    // A raster in the stored orientation, with its sides swapped for orientations 5 to 8.
    Raster stored(swapped ? TargetBitmap->Height() : TargetBitmap->Width(),
                  swapped ? TargetBitmap->Width() : TargetBitmap->Height(), MemoryLimit, Channels);
    Resample(*SourceBitmap, stored, Options.Scaling, Options.LinearLight);
    StretchNearest(stored, *TargetBitmap, Orientation);
  }
  // Colour is converted after scaling, on the smaller raster.
  if (!Options.ConvertToSrgb) return;
  // A damaged profile is reported, and the pixels are left as they are.
  if (Metadata.IccDamaged) {
    Profile = ProfileOutcome::Damaged;
  } else if (Channels == 4) {  // CMYK becomes sRGB only through its own profile
    if (Metadata.Icc.empty()) return;
    auto rgb = std::make_unique<Raster>(TargetBitmap->Width(), TargetBitmap->Height(), MemoryLimit);
    Profile = ConvertCmykToSrgb(*TargetBitmap, *rgb, Metadata.Icc, Jpeg->InvertedCmyk());
    // The RGB raster replaces the CMYK one only where the conversion succeeded.
    if (Profile == ProfileOutcome::Converted) TargetBitmap = std::move(rgb);
  } else if (!Metadata.Icc.empty()) {
    Profile = ConvertToSrgb(*TargetBitmap, Metadata.Icc);
  } else if (ExifSaysAdobeRgb(Metadata.Exif)) {
    Profile = ConvertAdobeRgbToSrgb(*TargetBitmap);
  }
}

void ImagePipeline::ReleaseSource() {
  // After this Jpeg is null, so PrepareTarget makes a new one for the result.
  Jpeg.reset();
  Foreign.reset();
  SourceBitmap.reset();
}

void ImagePipeline::PrepareTarget() {
  // turned holds where this pipeline or the format turned the pixels; the profile is kept only
  // where the pixels were not converted to sRGB.
  const bool turned = Orientation != 1 || OrientedByFormat;
  const bool withProfile = Profile != ProfileOutcome::Converted;
  ByteVector exif;
  if (Options.KeepMetadata) {
    exif = ExifForResult(Metadata.Exif, {turned, Profile == ProfileOutcome::Converted,
                                         TargetBitmap->Width(), TargetBitmap->Height()});
    // EXIF counts as dropped where it could not be read, or where the source had some and none was
    // kept.
    ExifDropped = Metadata.ExifUnreadable || (exif.empty() && !Metadata.Exif.empty());
  }
  // Pixels stored turned show as their source did only with its orientation.
  if (exif.empty() && !turned && StoredOrientation != 1) exif = OrientationExif(StoredOrientation);
  if (Options.Output != ImageFormat::Jpeg) {
    // Outputs other than JPEG carry their metadata as Extras for the encoder; only the first XMP
    // packet is written, made upright where the pixels were turned.
    Extras = {withProfile ? Metadata.Icc : ByteVector{}, std::move(exif), {}};
    if (Options.KeepMetadata && !Metadata.Xmp.empty())
      Extras.Xmp = turned ? XmpTurnedUpright(Metadata.Xmp.front()) : Metadata.Xmp.front();
    return;
  }
  Jpeg = std::make_unique<JpegImage>(MemoryLimit);
  Jpeg->Assign(TargetBitmap.get());
  std::vector<JpegMarker> markers;
  if (Options.KeepMetadata) {
    markers = MetadataMarkers(Metadata, exif, withProfile, turned);
  } else {
    // 0xE1 is the APP1 segment, which carries EXIF.
    if (!exif.empty()) markers.push_back({0xE1, std::move(exif)});
    if (withProfile)
      for (JpegMarker& chunk : ProfileMarkers(Metadata.Icc)) markers.push_back(std::move(chunk));
  }
  Jpeg->SetMarkers(std::move(markers));
}

ImagePipeline::Saved ImagePipeline::SaveTarget(
    const std::function<void(const Buffer&)>& beforePlacing) {
  // Foreign output is encoded once, with no size fitting; its quality is reported only for lossy
  // WebP, and 0 otherwise.
  if (Options.Output != ImageFormat::Jpeg) {
    const Buffer data =
        EncodeForeign(Options.Output, *TargetBitmap, Quality, Options.Lossless, Extras);
    // Extras is cleared as soon as the encoder has used it.
    Extras = {};
    if (beforePlacing) beforePlacing(data);
    Stream->Write(data.Data(), data.Size());
    Stream->Close();
    const bool lossy = Options.Output == ImageFormat::WebP && !Options.Lossless;
    const Saved saved{Stream->OwnerKept(), data.Size(), lossy ? Quality : 0, true, 1};
    Stream.reset();
    return saved;
  }
  Jpeg->SetProgressive(true);
  Fitted fitted{Quality, true, 1};
  // A MaxBytes of 0 means no size limit.
  if (Options.MaxBytes == 0) {
    Jpeg->SetQuality(Quality);
    Jpeg->Compress();
  } else {
    fitted = CompressWithin(*Jpeg, Quality, Options.MinQuality, Options.MaxBytes);
    // Even the lowest quality is too large: fewer pixels, in steps sized by how far off it is.
    for (int step = 0; !fitted.Met && step < kMaxShrinkSteps; ++step) {
      const std::int32_t width = TargetBitmap->Width(), height = TargetBitmap->Height();
      const ShrunkSize shrunk = ShrinkToward(width, height, Jpeg->Data().Size(), Options.MaxBytes);
      if (shrunk.Width == width && shrunk.Height == height) break;  // 1 x 1 already
      auto smaller = std::make_unique<Raster>(shrunk.Width, shrunk.Height, MemoryLimit, Channels);
      // Each step shrinks from the previous step's pixels.
      StretchNearest(*TargetBitmap, *smaller);
      TargetBitmap = std::move(smaller);
      // PrepareTarget replaces Jpeg with a new encoder, so progressive output is set again.
      PrepareTarget();  // the metadata says the new size
      Jpeg->SetProgressive(true);
      // Encodes adds up over every attempt.
      const int encodes = fitted.Encodes;
      fitted = CompressWithin(*Jpeg, Quality, Options.MinQuality, Options.MaxBytes);
      fitted.Encodes += encodes;
    }
  }
  // beforePlacing sees the compressed bytes; a throw there stops before anything is written to
  // Stream.
  if (beforePlacing) beforePlacing(Jpeg->Data());
  Jpeg->SaveToStream(*Stream);
  Stream->Close();
  const Saved saved{Stream->OwnerKept(), Jpeg->Data().Size(), fitted.Quality, fitted.Met,
                    fitted.Encodes};
  Stream.reset();
  Jpeg.reset();
  return saved;
}

// The peak is the metadata plus the largest of three phases. Foreign or Jpeg must still be loaded.
std::uint64_t ImagePipeline::MemoryNeed(std::int32_t width, std::int32_t height) const {
  // A raster of Channels bytes per pixel.
  const auto pixels = [this](std::int32_t w, std::int32_t h) {
    return static_cast<std::uint64_t>(Channels) * static_cast<std::uint64_t>(w) *
           static_cast<std::uint64_t>(h);
  };
  const std::uint64_t data = Foreign ? Foreign->Data().Size() : Jpeg->Data().Size();
  const std::uint64_t decoder = Foreign ? Foreign->DecoderMemory() : Jpeg->DecoderMemory();
  // The reduction DecodeSource would use, so the decoded size matches.
  const int reduction = ReductionFor(width, height);
  const std::int32_t decodedWidth = JpegImage::Reduced(SourceWidth, reduction);
  const std::int32_t decodedHeight = JpegImage::Reduced(SourceHeight, reduction);
  const std::uint64_t source = pixels(decodedWidth, decodedHeight);
  const std::uint64_t target = pixels(width, height);
  // A smooth filter's sums, and the raster it resamples into before turning.
  const bool swapped = Orientation >= 5;
  // Nearest neighbour needs no sums; a turned result adds a raster of the target's size.
  const std::uint64_t resampling =
      Options.Scaling == Filter::Nearest
          ? 0
          : ResampleMemory(Options.Scaling, decodedWidth, decodedHeight, swapped ? height : width,
                           swapped ? width : height, Channels, Options.LinearLight) +
                (Orientation != 1 ? target : 0);
  // The progressive encoder keeps every coefficient (RGB 4:2:0: 6 blocks of 128 bytes per
  // 16 x 16 pixels; CMYK unsubsampled: 16); the compressed result stays below the raster's size.
  const std::uint64_t macroblocks = static_cast<std::uint64_t>((width + 15) / 16) *
                                    static_cast<std::uint64_t>((height + 15) / 16);
  // A size limit keeps the best result so far beside the one being tried, and a shrunk raster.
  std::uint64_t encoding = target + macroblocks * (Channels == 4 ? 16 : 6) * 128 + target +
                           (Options.MaxBytes != 0 ? 2 * target : 0);
  // For a 1155 x 866 RGB JPEG result without a limit, target is 3,000,690 bytes and there are 73 x
  // 55 = 4015 macroblocks, so encoding is 3,000,690 + 3,083,520 + 3,000,690 = 9,084,900 bytes.
  if (Options.Output != ImageFormat::Jpeg) {
    // WebP: the encoder's picture (YUV, or ARGB with the lossless coder's hash chains and
    // references), the result as written, assembled with its metadata and copied. PNG: zlib,
    // and the result grown by doubling.
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    // PNG adds twice the raster and 1 MiB; WebP adds 4 bytes per pixel, or 24 when lossless, and
    // three raster sizes.
    encoding = Options.Output == ImageFormat::Png
                   ? target + 2 * target + (std::uint64_t{1} << 20)
                   : target + (Options.Lossless ? 24 : 4) * count + 3 * target;
  }
  // CMYK converted to sRGB: an RGB raster beside the CMYK one while scaling.
  const std::uint64_t converted = Channels == 4 && Options.ConvertToSrgb ? target / 4 * 3 : 0;
  // The metadata is held throughout, and copied into the result's segments.
  const std::uint64_t metadata = 2 * std::uint64_t{Metadata.Footprint()};
  return metadata + std::max({data + decoder + source,                          // decoding
                              data + source + target + converted + resampling,  // scaling
                              encoding});
}

bool ImagePipeline::Unchanged(std::int32_t width, std::int32_t height) const {
  // converts covers the cases in which ScaleImage would touch colour, a damaged profile included.
  const bool converts = Options.ConvertToSrgb && (Metadata.IccDamaged || !Metadata.Icc.empty() ||
                                                  ExifSaysAdobeRgb(Metadata.Exif));
  // The source's bytes serve as the result only for a JPEG kept at its size, unturned, needing no
  // colour change, within MaxBytes, and either keeping metadata or without HoldsMore.
  return !Foreign && width == SourceWidth && height == SourceHeight && Orientation == 1 &&
         !converts && (Options.MaxBytes == 0 || Jpeg->Data().Size() <= Options.MaxBytes) &&
         (Options.KeepMetadata || !Metadata.HoldsMore);
}

ImagePipeline::Saved ImagePipeline::SaveSource(
    const std::function<void(const Buffer&)>& beforePlacing) {
  // Writes the loaded JPEG's own bytes; a quality of 0 and no encodes show that nothing was
  // encoded.
  if (beforePlacing) beforePlacing(Jpeg->Data());
  Jpeg->SaveToStream(*Stream);
  Stream->Close();
  const Saved saved{Stream->OwnerKept(), Jpeg->Data().Size(), 0, true, 0};
  Stream.reset();
  Jpeg.reset();
  return saved;
}

void ImagePipeline::ReleaseTarget() {
  TargetBitmap.reset();
}

}  // namespace imbrix

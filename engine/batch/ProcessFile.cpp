#include "engine/batch/ProcessFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/codecs/Decoder.h"
#include "engine/codecs/Encoder.h"
#include "engine/codecs/FitToBytes.h"
#include "engine/codecs/FormatTable.h"
#include "engine/pixels/Composite.h"
#include "engine/pixels/Raster.h"
#include "engine/pixels/Sharpen.h"
#include "engine/pixels/Stretch.h"
#include "platform/Failure.h"
#include "platform/FileStream.h"

namespace imbrix {
namespace {

std::string ReasonOf(const IoFailure& failure) {
  return failure.Reason();
}

// One file on its way from source to result, and everything it holds on the way. Whatever it
// still holds when it ends, however it ends, goes with it: the memory last, a half-written
// target with its stream (an old one stays).
class OneFile {
 public:
  OneFile(const FileJob& job, int quality, const OutputOptions& options, FileHost& host,
          MemoryBudget& memory)
      : job_(job),
        quality_(quality),
        options_(options),
        host_(host),
        memory_(memory),
        limit_(memory.Bytes()) {}
  OneFile(const OneFile&) = delete;
  OneFile& operator=(const OneFile&) = delete;

  // The file's steps, in their order. A problem is left in problem, to be reported once
  // every object of the file is released.
  FileResult Run(std::optional<FileProblem>& problem);

 private:
  // Step 1 and 2: the source read whole and its header; what it came to where it failed.
  enum class Loaded { Yes, CannotOpen, NotTaken, Failed };
  Loaded Load();
  // The source's size as displayed: its width and height swapped when it is turned upright.
  std::int32_t DisplayWidth() const { return orientation_ >= 5 ? height_ : width_; }
  std::int32_t DisplayHeight() const { return orientation_ >= 5 ? width_ : height_; }
  // What a result of width x height (as displayed) lets the source be decoded at: 1, 2, 4 or
  // 8; always 1 for nearest neighbour, which takes its pixels from the full-size decode, and
  // for decoders that decode whole only.
  int Reduction(std::int32_t width, std::int32_t height) const;
  // The most memory the remaining steps hold at once for a result of width x height
  // (compressed source, decoder, rasters, encoder, result, metadata).
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height) const;
  // The source's own bytes would do for a result of width x height: a format copied as it is,
  // the output's, whose pixels neither shrink nor turn nor change colour, within MaxBytes,
  // with no metadata that the result would leave out.
  bool Unchanged(std::int32_t width, std::int32_t height) const;
  // What the result's name may take from the photo, once it is sized.
  PhotoFacts Facts() const;
  void Scale(Raster& scaled);
  // With Sharpen, by how much the photo was reduced to scaled's size.
  void SharpenScaled(Raster& scaled) const;
  void ConvertColours();
  // What the result of width x height carries: EXIF and profile always (the orientation and
  // profile it needs to show as its source did), XMP and comments where kept.
  ResultMetadata MetadataFor(std::int32_t width, std::int32_t height);
  // The result's bytes, within MaxBytes where set (which may shrink target_).
  Buffer Encode();

  const FileJob& job_;
  const int quality_;
  const OutputOptions& options_;
  FileHost& host_;
  MemoryBudget& memory_;
  const std::size_t limit_;  // the most one picture may take
  MemoryReservation reservation_;
  FileResult result_;
  struct timespec modified_ {};
  // The source: its decoder, what it holds besides the pixels, and how it is shown.
  std::unique_ptr<Decoder> decoder_;
  ImageMetadata metadata_;
  std::int32_t width_ = 0, height_ = 0;  // as stored, or as the format's own layout shows it
  int channels_ = 3;    // of both rasters: 4 for CMYK, unless converted, and for RGBA
  bool alpha_ = false;  // the rasters are RGBA: the source's transparency goes to the result
  bool orientedByFormat_ = false;  // its format turned it upright: its EXIF orientation is stale
  int storedOrientation_ = 1;      // what its EXIF says
  int orientation_ = 1;            // applied while scaling; 1 unless AutoOrient
  CanvasPlacement placement_;      // the scaled picture on the result's canvas
  ProfileOutcome profile_ = ProfileOutcome::None;
  bool exifDropped_ = false;
  std::unique_ptr<Raster> source_;
  std::unique_ptr<Raster> target_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<FileStream> stream_;
};

FileResult OneFile::Run(std::optional<FileProblem>& problem) {
  result_.TargetPath = job_.TargetPath;
  const auto fail = [&](FileProblemKind kind, const std::string& reason) {
    problem = FileProblem{kind, job_.Name, result_.TargetPath, reason};
    result_.Outcome = FileOutcome::Failed;
    result_.Reason = reason;
    return result_;
  };
  // 1. Open the source and read it whole, once its memory is reserved. 2. Read its header:
  // what it is, its size, its metadata.
  switch (Load()) {
    case Loaded::CannotOpen:
      return fail(FileProblemKind::CannotOpen, result_.Reason);
    case Loaded::Failed:
      return fail(FileProblemKind::CannotProcess, result_.Reason);
    case Loaded::NotTaken:
      result_.Outcome = FileOutcome::NotTaken;  // the window skips it without a word
      return result_;
    case Loaded::Yes:
      break;
  }

  // Anything that fails from here on (undecodable data, memory, a size no result can have, a
  // write that cannot finish) is reported, and the run goes on.
  try {
    // 3. Size the result, as the picture is shown, and learn where it goes.
    SizingSettings sizing = host_.Sizing();  // once: the window may change it during the run
    const bool enlarge = sizing.CanEnlarge;
    const Fit fit = sizing.Mode == SizingMode::smSize ? options_.Fit : Fit::Stretch;
    if (fit != Fit::Stretch) sizing.CanEnlarge = true;  // the box is the result's size, always
    TargetSize size = CalcTargetSize(DisplayWidth(), DisplayHeight(), sizing);
    if (options_.AtLeastOnePixel)
      size = {std::max(size.Width, int32_t{1}), std::max(size.Height, int32_t{1})};
    placement_ = PlaceOnCanvas(DisplayWidth(), DisplayHeight(), size.Width, size.Height, fit,
                               enlarge, options_.Anchor);
    result_.Sizes = {DisplayWidth(), DisplayHeight(), size.Width, size.Height};
    host_.Sized(result_.Sizes);
    const FileHost::Target destination = host_.TargetFor(job_.TargetPath, Facts());
    result_.TargetPath = destination.Path;
    if (destination.UpToDate) {
      result_.Outcome = FileOutcome::UpToDate;
      return result_;
    }
    const std::string& targetPath = result_.TargetPath;

    // 4. Refuse what cannot be made before any picture memory is taken, so that an impossible
    // target or a bomb costs nothing; reserve what the remaining steps hold at most. A dry
    // run ends here.
    CheckRasterSize(size.Width, size.Height, limit_, channels_);
    CheckRasterSize(placement_.Width, placement_.Height, limit_, channels_);
    if (decoder_->TooLittleData())
      throw Failure("The file holds too little data for an image of " + std::to_string(width_) +
                    " x " + std::to_string(height_) + ": it is damaged or cut short.");
    encoder_ = MakeEncoder(options_.Output, {options_.Lossless});
    const std::uint64_t need =
        std::min<std::uint64_t>(MemoryNeed(size.Width, size.Height), SIZE_MAX);
    // Where a new encode would change nothing that was asked for, it would only lose quality.
    const bool copy = options_.CopyUnchanged && Unchanged(size.Width, size.Height);
    result_.Copied = copy;
    if (job_.DryRun) {
      if (need > memory_.Bytes()) memory_.Reserve(need);  // fails with the real run's words
      result_.TargetExists = FileExists(targetPath);
      result_.Outcome = FileOutcome::Planned;
      return result_;
    }
    if (!copy) {
      memory_.Grow(reservation_, static_cast<std::size_t>(need));

      // 5. Decode, at a reduced size where the filter leaves room for it.
      host_.BetweenSteps();
      const int reduction = Reduction(placement_.Width, placement_.Height);
      source_ = std::make_unique<Raster>(Reduced(width_, reduction), Reduced(height_, reduction),
                                         limit_, channels_, alpha_);
      decoder_->DecodeInto(*source_, reduction, options_.Background.value_or(Rgb{}));
      result_.DecoderWarnings = decoder_->Warnings();
      result_.Animated = decoder_->Animated();

      // 6. Scale onto the result's size, turned upright where asked. 7. Convert the colours.
      target_ = std::make_unique<Raster>(size.Width, size.Height, limit_, channels_, alpha_);
      host_.BetweenSteps();
      if (fit == Fit::Stretch) {
        Scale(*target_);
        SharpenScaled(*target_);
      } else {  // scaled whole, then cropped or bordered onto the box
        Raster scaled(placement_.Width, placement_.Height, limit_, channels_, alpha_);
        Scale(scaled);
        SharpenScaled(scaled);
        if (options_.Anchor == Gravity::Entropy) PlaceByDetail(scaled, placement_);
        DrawOnCanvas(scaled, placement_, *target_, options_.Background.value_or(Rgb{}),
                     decoder_->InvertedCmyk());
      }
      ConvertColours();
      result_.Profile = profile_;

      // 8. Release the source.
      decoder_.reset();
      source_.reset();
    }

    // 9. Ask where the target exists, and create the result beside it. A target that is there
    // when the result is placed but was not when the question was due (another run into the
    // same folder) is never overwritten unasked: the file asks again. 10. Encode, once.
    // 11. Put the result in the target's place.
    bool exists = FileExists(targetPath);
    std::optional<Buffer> encoded;
    for (;;) {
      if (exists && !job_.AutoReplace) {
        switch (host_.AskReplace(targetPath)) {
          case ReplaceChoice::Cancel:
            result_.Outcome = FileOutcome::Cancelled;
            return result_;
          case ReplaceChoice::No:
          case ReplaceChoice::NoToAll:
            result_.Outcome = FileOutcome::Declined;
            return result_;
          case ReplaceChoice::Yes:
          case ReplaceChoice::YesToAll:
            break;
        }
      }
      if (host_.RunCancelled()) {
        result_.Outcome = FileOutcome::Cancelled;
        return result_;
      }
      host_.BetweenSteps();
      try {
        // A link in the target folder is replaced as a link, never written through: a batch
        // changes nothing outside its target folder.
        stream_ =
            FileStream::Create(targetPath, exists || job_.AutoReplace ? Placement::ReplaceEntry
                                                                      : Placement::NewEntryOnly);
      } catch (const IoFailure& failure) {
        return fail(FileProblemKind::CannotCreate, ReasonOf(failure));
      }
      if (!encoded) encoded = copy ? Buffer() : Encode();
      // A source saved again while it was resized (an editor, a sync client): in its own place
      // the new photo stays; elsewhere the result keeps the time of the content it was made
      // from, so that --update makes it again.
      const bool changed = !imbrix::Unchanged(job_.SourcePath, result_.BytesIn, modified_);
      if (changed && job_.ReplacesSource)
        return fail(FileProblemKind::CannotProcess,
                    "The photo was saved again while it was resized: it is left as it is.");
      if (options_.KeepDate || changed) stream_->SetModificationTime(modified_);
      const Buffer& data = copy ? decoder_->Data() : *encoded;
      try {
        host_.BeforePlacing(data.Data(), data.Size());
        stream_->Write(data.Data(), data.Size());
        stream_->Close();
      } catch (const TargetExists&) {
        exists = true;
        continue;
      }
      result_.OwnerKept = stream_->OwnerKept();
      result_.BytesOut = data.Size();
      if (!copy) {  // a size limit may have shrunk the pixels
        result_.Sizes.TargetWidth = target_->Width();
        result_.Sizes.TargetHeight = target_->Height();
      }
      result_.ExifDropped = exifDropped_;
      result_.MetadataCapped = metadata_.Capped;
      result_.Outcome = FileOutcome::Written;
      return result_;
    }
  } catch (const std::exception& failure) {
    return fail(FileProblemKind::CannotProcess, failure.what());
  }
}

OneFile::Loaded OneFile::Load() {
  try {
    stream_ = FileStream::OpenRead(job_.SourcePath);
  } catch (const IoFailure& failure) {
    result_.Reason = ReasonOf(failure);
    return Loaded::CannotOpen;
  }
  modified_ = stream_->ModificationTime();
  result_.BytesIn = stream_->Size();
  try {
    // The data, and what the metadata read from it can hold.
    const std::uint64_t data = stream_->Size() + 1;
    const std::uint64_t size =
        data + std::min<std::uint64_t>(data, kMaxKeptBytes + kMaxKeptSegments * 64);
    memory_.Grow(reservation_, size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size));
  } catch (const std::exception& failure) {
    result_.Reason = failure.what();
    return Loaded::Failed;
  }
  try {
    Buffer data = stream_->ReadAll(limit_);
    result_.Format = FormatOfData(data.Data(), data.Size());
    // What is of no format known is read as the window would, so that its decoder says why.
    const FormatCodec& codec = CodecFor(result_.Format);
    if ((options_.Formats & FormatBit(codec.Format)) == 0)
      throw Failure(result_.Format ? std::string("The file is a ") + codec.Title + " image."
                                   : std::string("The file is no image of a format Imbrix reads."));
    decoder_ = OpenDecoder(
        codec.Format, std::move(data),
        options_.KeepMetadata ? MetadataParts::All : MetadataParts::OrientationAndProfile, limit_);
  } catch (const std::exception& failure) {
    result_.Reason = failure.what();
    // A file that says it is a picture of a format taken and cannot be read is damaged; one
    // whose format skips what it cannot read (the window's) is skipped without a word.
    const bool taken = result_.Format && !CodecOf(*result_.Format).SkipUnreadable &&
                       (options_.Formats & FormatBit(*result_.Format)) != 0;
    return taken ? Loaded::Failed : Loaded::NotTaken;
  }
  stream_.reset();
  width_ = decoder_->Width();
  height_ = decoder_->Height();
  channels_ = decoder_->Channels();
  // Transparency stays where the result's format holds it and no background was asked for.
  alpha_ = decoder_->HasAlpha() && CodecOf(options_.Output).KeepsAlpha && !options_.Background;
  if (alpha_) channels_ = 4;
  metadata_ = decoder_->TakeMetadata();
  orientedByFormat_ = decoder_->Oriented() && ExifOrientation(metadata_.Exif) != 1;
  storedOrientation_ = orientedByFormat_ ? 1 : ExifOrientation(metadata_.Exif);
  orientation_ = options_.AutoOrient ? storedOrientation_ : 1;
  return Loaded::Yes;
}

int OneFile::Reduction(std::int32_t width, std::int32_t height) const {
  if (options_.Scaling == Filter::Nearest || !options_.ShrinkOnLoad || !decoder_->DecodesReduced())
    return 1;
  if (orientation_ >= 5) std::swap(width, height);  // the stored picture's sides
  return ShrinkOnLoad(width_, height_, width, height);
}

std::uint64_t OneFile::MemoryNeed(std::int32_t width, std::int32_t height) const {
  const auto pixels = [this](std::int32_t w, std::int32_t h) {
    return static_cast<std::uint64_t>(channels_) * static_cast<std::uint64_t>(w) *
           static_cast<std::uint64_t>(h);
  };
  const std::uint64_t data = decoder_->Data().Size();
  const std::uint64_t decoder = decoder_->DecoderMemory();
  // A picture filled or padded onto the box is scaled whole first, beside the box.
  const std::int32_t scaledWidth = placement_.Width, scaledHeight = placement_.Height;
  const std::uint64_t scaled =
      scaledWidth == width && scaledHeight == height ? 0 : pixels(scaledWidth, scaledHeight);
  const int reduction = Reduction(scaledWidth, scaledHeight);
  const std::int32_t decodedWidth = Reduced(width_, reduction);
  const std::int32_t decodedHeight = Reduced(height_, reduction);
  const std::uint64_t source = pixels(decodedWidth, decodedHeight);
  const std::uint64_t target = pixels(width, height);
  // A smooth filter's sums, and the raster it resamples into before turning.
  const bool swapped = orientation_ >= 5;
  const std::uint64_t resampling =
      options_.Scaling == Filter::Nearest
          ? 0
          : ResampleMemory(options_.Scaling, decodedWidth, decodedHeight,
                           swapped ? scaledHeight : scaledWidth,
                           swapped ? scaledWidth : scaledHeight, channels_, options_.LinearLight) +
                (orientation_ != 1 ? pixels(scaledWidth, scaledHeight) : 0);
  // A size limit keeps the best result so far beside the one being tried, and a shrunk raster.
  const std::uint64_t encoding = target + encoder_->MemoryNeed(width, height, channels_) +
                                 (options_.MaxBytes != 0 ? 2 * target : 0);
  const std::uint64_t sharpening =
      options_.Sharpen ? SharpenMemory(scaledWidth, scaledHeight, channels_) : 0;
  // CMYK converted to sRGB: an RGB raster beside the CMYK one while scaling.
  const std::uint64_t converted =
      channels_ == 4 && !alpha_ && options_.ConvertToSrgb ? target / 4 * 3 : 0;
  // The metadata is held throughout, and copied into what the result carries.
  const std::uint64_t metadata = 2 * std::uint64_t{metadata_.Footprint()};
  return metadata +
         std::max({data + decoder + source,  // decoding
                   data + source + target + scaled + converted + std::max(resampling, sharpening),
                   encoding});
}

bool OneFile::Unchanged(std::int32_t width, std::int32_t height) const {
  const bool converts = options_.ConvertToSrgb && (metadata_.IccDamaged || !metadata_.Icc.empty() ||
                                                   ExifSaysAdobeRgb(metadata_.Exif));
  const ImageFormat format = decoder_->Format();
  // The source's bytes carry all it holds: right where all is kept, or there is nothing more
  // than its profile, which goes only where it is stripped.
  const bool keepsAll =
      options_.KeepMetadata && (options_.KeepOnly & ~options_.Strip) == kAllMetadata;
  const bool carriesNoMore =
      !metadata_.HoldsMore && (metadata_.Icc.empty() || (options_.Strip & kIccGroup) == 0);
  return CodecOf(format).CopyWhenUnchanged && format == options_.Output && width == width_ &&
         height == height_ && orientation_ == 1 && !converts && options_.Dpi == 0 &&
         (options_.MaxBytes == 0 || decoder_->Data().Size() <= options_.MaxBytes) &&
         (keepsAll || carriesNoMore);
}

PhotoFacts OneFile::Facts() const {
  return {result_.Sizes, &metadata_.Exif, static_cast<std::int64_t>(modified_.tv_sec)};
}

void OneFile::Scale(Raster& scaled) {
  const auto pixels = [](const Raster& raster) {
    return static_cast<std::size_t>(raster.Width()) * static_cast<std::size_t>(raster.Height());
  };
  // A smooth filter weighs colour by its alpha: the (often black) colour under transparent
  // pixels does not darken the edges.
  const bool premultiplied = alpha_ && options_.Scaling != Filter::Nearest;
  if (premultiplied) Premultiply(source_->Row(0), pixels(*source_));
  if (options_.Scaling == Filter::Nearest) {
    StretchNearest(*source_, scaled, orientation_);
  } else if (orientation_ == 1) {
    Resample(*source_, scaled, options_.Scaling, options_.LinearLight);
  } else {  // resampled as stored, then turned: a stretch onto the same size only moves pixels
    const bool swapped = orientation_ >= 5;
    Raster stored(swapped ? scaled.Height() : scaled.Width(),
                  swapped ? scaled.Width() : scaled.Height(), limit_, channels_, alpha_);
    Resample(*source_, stored, options_.Scaling, options_.LinearLight);
    StretchNearest(stored, scaled, orientation_);
  }
  if (premultiplied) Unpremultiply(scaled.Row(0), pixels(scaled));
}

void OneFile::SharpenScaled(Raster& scaled) const {
  if (!options_.Sharpen) return;
  const double reduction = std::max(static_cast<double>(DisplayWidth()) / scaled.Width(),
                                    static_cast<double>(DisplayHeight()) / scaled.Height());
  Sharpen(scaled, SharpenAmount(reduction));
}

void OneFile::ConvertColours() {
  if (!options_.ConvertToSrgb) return;
  if (metadata_.IccDamaged) {
    profile_ = ProfileOutcome::Damaged;
  } else if (channels_ == 4 && !alpha_) {  // CMYK becomes sRGB only through its own profile
    if (metadata_.Icc.empty()) {
      profile_ = ProfileOutcome::Missing;
      return;
    }
    auto rgb = std::make_unique<Raster>(target_->Width(), target_->Height(), limit_);
    profile_ = ConvertCmykToSrgb(*target_, *rgb, metadata_.Icc, decoder_->InvertedCmyk());
    if (profile_ == ProfileOutcome::Converted) target_ = std::move(rgb);
  } else if (!metadata_.Icc.empty()) {
    profile_ = ConvertToSrgb(*target_, metadata_.Icc);
  } else if (ExifSaysAdobeRgb(metadata_.Exif)) {
    profile_ = ConvertAdobeRgbToSrgb(*target_);
  }
}

ResultMetadata OneFile::MetadataFor(std::int32_t width, std::int32_t height) {
  const bool turned = orientation_ != 1 || orientedByFormat_;
  const bool converted = profile_ == ProfileOutcome::Converted;
  ResultMetadata result;
  result.Dpi = options_.Dpi;
  const MetadataGroups keep = options_.KeepOnly & ~options_.Strip;
  if (options_.KeepMetadata) {
    result.Exif = ExifForResult(metadata_.Exif, {turned, converted, width, height, options_.Dpi});
    exifDropped_ = metadata_.ExifUnreadable || (result.Exif.empty() && !metadata_.Exif.empty());
    result.Exif = ExifKeeping(result.Exif, keep);
    if ((keep & kXmpGroup) != 0)
      for (const ByteVector& xmp : metadata_.Xmp)
        result.Xmp.push_back(XmpKeeping(turned ? XmpTurnedUpright(xmp) : xmp, keep));
    if ((keep & kCommentGroup) != 0) result.Comments = metadata_.Comments;
  }
  // Pixels stored turned show as their source did only with its orientation.
  if (result.Exif.empty() && !turned && storedOrientation_ != 1)
    result.Exif = OrientationExif(storedOrientation_, options_.Dpi > 0 ? options_.Dpi : 72);
  if (!converted && (options_.Strip & kIccGroup) == 0) result.Icc = metadata_.Icc;
  return result;
}

Buffer OneFile::Encode() {
  ResultMetadata metadata = MetadataFor(target_->Width(), target_->Height());
  if (options_.MaxBytes == 0) {
    Buffer data = encoder_->Encode(*target_, metadata, quality_);
    result_.Quality = encoder_->QualityOf(quality_);
    result_.Encodes = 1;
    return data;
  }
  // The profile and metadata a result keeps go into every size tried: what they cost is said
  // where the limit is not met (a print profile can be 500 kB).
  result_.CarriedBytes = metadata.Exif.size() + metadata.Icc.size();
  for (const ByteVector& xmp : metadata.Xmp) result_.CarriedBytes += xmp.size();
  for (const ByteVector& comment : metadata.Comments) result_.CarriedBytes += comment.size();
  Fitted fitted =
      EncodeWithin(*encoder_, *target_, metadata, quality_, options_.MinQuality, options_.MaxBytes);
  // Even the lowest quality is too large: fewer pixels, in steps sized by how far off it is.
  for (int step = 0; !fitted.Met && step < kMaxShrinkSteps; ++step) {
    const std::int32_t width = target_->Width(), height = target_->Height();
    const ShrunkSize shrunk = ShrinkToward(width, height, fitted.Data.Size(), options_.MaxBytes);
    if (shrunk.Width == width && shrunk.Height == height) break;  // 1 x 1 already
    auto smaller = std::make_unique<Raster>(shrunk.Width, shrunk.Height, limit_,
                                            target_->Channels(), target_->Alpha());
    StretchNearest(*target_, *smaller);
    target_ = std::move(smaller);
    metadata = MetadataFor(shrunk.Width, shrunk.Height);  // the metadata says the new size
    const int encodes = fitted.Encodes;
    fitted = EncodeWithin(*encoder_, *target_, metadata, quality_, options_.MinQuality,
                          options_.MaxBytes);
    fitted.Encodes += encodes;
  }
  result_.Quality = fitted.Quality;
  result_.Encodes = fitted.Encodes;
  result_.OverMaxBytes = !fitted.Met;
  return std::move(fitted.Data);
}

}  // namespace

FileJob JobInFolders(const std::string& sourceDir, const std::string& targetDir,
                     const std::string& name, bool autoReplace, bool dryRun) {
  return {name, sourceDir + kPathSeparator + name, targetDir + kPathSeparator + name, autoReplace,
          dryRun};
}

FileResult ProcessFile(const FileJob& job, int quality, const OutputOptions& output, FileHost& host,
                       MemoryBudget& memory) {
  std::optional<FileProblem> problem;
  FileResult result;
  {
    OneFile file(job, quality, output, host, memory);
    result = file.Run(problem);
  }
  if (problem) host.Report(*problem);
  return result;
}

}  // namespace imbrix

#include "engine/batch/ProcessFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <tuple>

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
#include "platform/SystemMemory.h"

namespace imbrix {
namespace {

std::string ReasonOf(const IoFailure& failure) {
  return failure.Reason();
}

// A photo's source, read once for all its results: its decoder, what it holds besides the
// pixels, and its pixels as the last result decoded them, kept for the next that needs the
// same decode.
class SourceFile {
 public:
  SourceFile(const FileJob& job, MemoryBudget& memory) : job_(job), memory_(memory) {}
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Step 1 and 2: the source read whole and its header; what it came to where it failed,
  // with result's source fields (BytesIn, Format, Reason) filled in.
  enum class Loaded { Yes, CannotOpen, NotTaken, Failed };
  Loaded Load(FormatSet formats, bool allMetadata, FileResult& result);

  // One decode of the source: at a reduction, RGBA or on a background, with its colour
  // weighed by its alpha (premultiplied) for a smooth filter.
  struct Decode {
    int Reduction = 1;
    bool Alpha = false;
    Rgb Background;
    bool Premultiplied = false;
    bool operator==(const Decode&) const = default;
    bool operator<(const Decode& other) const {
      const auto key = [](const Decode& d) {
        return std::tuple(d.Reduction, d.Alpha, d.Background.R, d.Background.G, d.Background.B,
                          d.Premultiplied);
      };
      return key(*this) < key(other);
    }
  };
  // The pixels of decode, in channels: decoded now, or kept from the result before.
  Raster& Decoded(const Decode& decode, int channels);
  // No later result needs the pixels, or the source at all: their memory goes.
  void ReleasePixels() { pixels_.reset(); }
  void Release() {
    pixels_.reset();
    decoder_.reset();
  }

  const FileJob& Job() const { return job_; }
  MemoryReservation& Reservation() { return reservation_; }
  Decoder& Coded() const { return *decoder_; }
  const ImageMetadata& Metadata() const { return metadata_; }
  const struct timespec& Modified() const { return modified_; }
  std::uint64_t BytesIn() const { return bytesIn_; }
  int Warnings() const { return warnings_; }
  std::int32_t Width() const { return width_; }  // as stored, or as its format's layout shows it
  std::int32_t Height() const { return height_; }
  bool OrientedByFormat() const { return orientedByFormat_; }
  int StoredOrientation() const { return storedOrientation_; }

 private:
  const FileJob& job_;
  MemoryBudget& memory_;
  MemoryReservation reservation_;  // of the file, for every result in turn
  struct timespec modified_ {};
  std::uint64_t bytesIn_ = 0;
  std::unique_ptr<Decoder> decoder_;
  ImageMetadata metadata_;
  std::int32_t width_ = 0, height_ = 0;
  bool orientedByFormat_ = false;  // its format turned it upright: its EXIF orientation is stale
  int storedOrientation_ = 1;      // what its EXIF says
  std::unique_ptr<Raster> pixels_;
  Decode decoded_;
  int warnings_ = 0;  // of the last decode
};

// One result of a photo on its way from the source to its target, and everything it holds on
// the way. Whatever it still holds when it ends, however it ends, goes with it: a half-written
// target with its stream (an old one stays).
class OneResult {
 public:
  OneResult(SourceFile& source, const ResultJob& order, std::size_t number, MemoryBudget& memory)
      : job_(source.Job()),
        source_(source),
        targetPath_(order.TargetPath),
        quality_(order.Quality),
        options_(*order.Output),
        host_(*order.Host),
        memory_(memory),
        limit_(memory.Bytes()) {
    result_.Result = number;
    result_.TargetPath = targetPath_;
  }
  OneResult(const OneResult&) = delete;
  OneResult& operator=(const OneResult&) = delete;

  // The source's fields of the result, and what loading it came to where it did not load.
  void Loaded(const FileResult& loading) {
    result_.BytesIn = loading.BytesIn;
    result_.Format = loading.Format;
    result_.Reason = loading.Reason;
  }
  // Step 3 and 4, once the source is loaded: the result sized, its target learnt, what cannot
  // be made refused. Whether the result is still to be made; else it has its outcome.
  bool Plan();
  // The decode the result is scaled from; none for a copy of the source's bytes.
  std::optional<SourceFile::Decode> Needs() const {
    if (copy_) return std::nullopt;
    return decode_;
  }
  // Steps 5 to 11. keepsPixels: a later result takes the same decode; keepsSource: a later
  // result needs the source at all.
  void Make(bool keepsPixels, bool keepsSource);
  // Ends the result where the run was cancelled before it was begun.
  void Cancel() { result_.Outcome = FileOutcome::Cancelled; }
  // Ends the result where its source is no picture of a format taken.
  void Skip() { result_.Outcome = FileOutcome::NotTaken; }
  // Ends the result as its source's loading ended, with problem where it failed.
  void Fail(FileProblemKind kind, const std::string& reason, bool mayPass = false) {
    problem_ = FileProblem{kind, job_.Name, result_.TargetPath, reason};
    result_.Outcome = FileOutcome::Failed;
    result_.Reason = reason;
    result_.MayPass = mayPass;
  }
  void Fail(FileProblemKind kind, const std::exception& failure) {
    Fail(kind, FailureText(failure), MayPass(failure));
  }

  const FileResult& Result() const { return result_; }
  const std::optional<FileProblem>& Problem() const { return problem_; }

 private:
  // The source's size as displayed: its width and height swapped when it is turned upright.
  std::int32_t DisplayWidth() const {
    return orientation_ >= 5 ? source_.Height() : source_.Width();
  }
  std::int32_t DisplayHeight() const {
    return orientation_ >= 5 ? source_.Width() : source_.Height();
  }
  // What a result of width x height (as displayed) lets the source be decoded at: 1, 2, 4 or
  // 8; always 1 for nearest neighbour, which takes its pixels from the full-size decode, and
  // for decoders that decode whole only.
  int Reduction(std::int32_t width, std::int32_t height) const;
  // The most memory the remaining steps hold at once for a result of width x height
  // (compressed source, decoder, rasters, encoder, result, metadata), with what is kept for
  // later results beside the encoding.
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, bool keepsPixels,
                           bool keepsSource) const;
  // The source's own bytes would do for a result of width x height: a format copied as it is,
  // the output's, whose pixels neither shrink nor turn nor change colour, within MaxBytes,
  // with no metadata that the result would leave out.
  bool Unchanged(std::int32_t width, std::int32_t height) const;
  // What the result's name may take from the photo, once it is sized.
  PhotoFacts Facts() const;
  void Scale(const Raster& source, Raster& scaled);
  // With Sharpen, by how much the photo was reduced to scaled's size.
  void SharpenScaled(Raster& scaled) const;
  void ConvertColours();
  // What the result of width x height carries: EXIF and profile always (the orientation and
  // profile it needs to show as its source did), XMP and comments where kept.
  ResultMetadata MetadataFor(std::int32_t width, std::int32_t height);
  // The result's bytes, within MaxBytes where set (which may shrink target_).
  Buffer Encode();
  // Step 9 to 11: the target asked for where it exists, written and put in place.
  void Place();

  const FileJob& job_;
  SourceFile& source_;
  const std::string targetPath_;  // by the result's name alone
  const int quality_;
  const OutputOptions& options_;
  FileHost& host_;
  MemoryBudget& memory_;
  const std::size_t limit_;  // the most one picture may take
  FileResult result_;
  std::optional<FileProblem> problem_;
  int channels_ = 3;     // of both rasters: 4 for CMYK, unless converted, and for RGBA
  bool alpha_ = false;   // the rasters are RGBA: the source's transparency goes to the result
  int orientation_ = 1;  // applied while scaling; 1 unless AutoOrient
  Fit fit_ = Fit::Stretch;
  TargetSize size_;
  CanvasPlacement placement_;  // the scaled picture on the result's canvas
  SourceFile::Decode decode_;
  bool copy_ = false;  // the source's own bytes are the result
  ProfileOutcome profile_ = ProfileOutcome::None;
  bool exifDropped_ = false;
  std::unique_ptr<Raster> target_;
  std::unique_ptr<Encoder> encoder_;
  std::unique_ptr<FileStream> stream_;
};

bool OneResult::Plan() {
  const Decoder& decoder = source_.Coded();
  orientation_ = options_.AutoOrient ? source_.StoredOrientation() : 1;
  // Anything that fails from here on (undecodable data, memory, a size no result can have, a
  // write that cannot finish) is reported, and the run goes on.
  try {
    encoder_ = MakeEncoder(options_.Output, options_.Encoding);
    channels_ = decoder.Channels();
    // Transparency stays where the result's encoder keeps it and no background was asked for.
    alpha_ = decoder.HasAlpha() && encoder_->Accepts().Alpha && !options_.Background;
    if (alpha_) channels_ = 4;
    // 3. Size the result, as the picture is shown, and learn where it goes.
    SizingSettings sizing = host_.Sizing();  // once: the window may change it during the run
    const bool enlarge = sizing.CanEnlarge;
    fit_ = sizing.Mode == SizingMode::smSize ? options_.Fit : Fit::Stretch;
    if (fit_ != Fit::Stretch) sizing.CanEnlarge = true;  // the box is the result's size, always
    size_ = CalcTargetSize(DisplayWidth(), DisplayHeight(), sizing);
    if (options_.AtLeastOnePixel)
      size_ = {std::max(size_.Width, int32_t{1}), std::max(size_.Height, int32_t{1})};
    placement_ = PlaceOnCanvas(DisplayWidth(), DisplayHeight(), size_.Width, size_.Height, fit_,
                               enlarge, options_.Anchor);
    result_.Sizes = {DisplayWidth(), DisplayHeight(), size_.Width, size_.Height};
    host_.Sized(result_.Sizes);
    const FileHost::Target destination = host_.TargetFor(targetPath_, Facts());
    result_.TargetPath = destination.Path;
    if (destination.UpToDate) {
      result_.Outcome = FileOutcome::UpToDate;
      return false;
    }

    // 4. Refuse what cannot be made before any picture memory is taken, so that an impossible
    // target or a bomb costs nothing. A dry run ends here.
    CheckRasterSize(size_.Width, size_.Height, limit_, channels_);
    CheckRasterSize(placement_.Width, placement_.Height, limit_, channels_);
    if (decoder.TooLittleData())
      throw Failure("The file holds too little data for an image of " +
                    std::to_string(source_.Width()) + " x " + std::to_string(source_.Height()) +
                    ": it is damaged or cut short.");
    // What the encoder will be handed: CMYK stays CMYK unless its own profile converts it.
    const ImageMetadata& metadata = source_.Metadata();
    const bool cmykConverted =
        options_.ConvertToSrgb && !metadata.Icc.empty() && !metadata.IccDamaged;
    const int encoded = channels_ == 4 && !alpha_ && cmykConverted ? 3 : channels_;
    if (const std::string refusal =
            Refusal(*encoder_, options_.Output, size_.Width, size_.Height, encoded, alpha_);
        !refusal.empty())
      throw Failure(refusal);
    // What a result must carry that alone passes a size limit leaves no room for a picture:
    // a print profile of half a megabyte under --max-bytes 300K would shrink it to a stamp.
    if (options_.MaxBytes != 0) {
      const bool converted =
          options_.ConvertToSrgb && !metadata.Icc.empty() && !metadata.IccDamaged;
      const std::uint64_t profile =
          converted || (options_.Strip & kIccGroup) != 0 ? 0 : metadata.Icc.size();
      std::uint64_t carried = profile;
      if (options_.KeepMetadata) {
        carried += metadata.Exif.size();
        for (const ByteVector& xmp : metadata.Xmp) carried += xmp.size();
        for (const ByteVector& comment : metadata.Comments) carried += comment.size();
      }
      if (carried >= options_.MaxBytes)
        throw Failure("What its result must carry, " +
                      std::string(profile * 2 > carried ? "its colour profile above all, "
                                                        : "its metadata, ") +
                      "takes " + std::to_string((carried + 999) / 1000) + " kB, more than the " +
                      std::to_string(options_.MaxBytes / 1000) + " kB it may have" +
                      (profile * 2 > carried ? ": --srgb converts its colours and needs no profile"
                                             : ": strip some of it (--strip) or allow more") +
                      ".");
    }
    // Where a new encode would change nothing that was asked for, it would only lose quality.
    copy_ = options_.CopyUnchanged && Unchanged(size_.Width, size_.Height);
    result_.Copied = copy_;
    // A smooth filter weighs colour by its alpha: the (often black) colour under transparent
    // pixels does not darken the edges.
    decode_ = {Reduction(placement_.Width, placement_.Height), alpha_,
               options_.Background.value_or(Rgb{}), alpha_ && options_.Scaling != Filter::Nearest};
    if (job_.DryRun && !job_.InMemory) {
      const std::uint64_t need = MemoryNeed(size_.Width, size_.Height, false, false);
      if (need > memory_.Bytes()) memory_.Reserve(need);  // fails with the real run's words
      result_.TargetExists = FileExists(result_.TargetPath);
      result_.Outcome = FileOutcome::Planned;
      return false;
    }
    return true;
  } catch (const std::exception& failure) {
    Fail(FileProblemKind::CannotProcess, failure);
    return false;
  }
}

void OneResult::Make(bool keepsPixels, bool keepsSource) {
  try {
    if (!copy_) {
      // Reserve what the remaining steps hold at most.
      const std::uint64_t need = std::min<std::uint64_t>(
          MemoryNeed(size_.Width, size_.Height, keepsPixels, keepsSource), SIZE_MAX);
      memory_.Grow(source_.Reservation(), static_cast<std::size_t>(need));
      // What the heap kept of earlier photos must leave room for this one's within the budget.
      ReturnFreedMemoryOver(memory_.Bytes() -
                            std::min(memory_.Bytes(), static_cast<std::size_t>(need)));

      // 5. Decode, at a reduced size where the filter leaves room for it.
      host_.BetweenSteps();
      const Raster& decoded = source_.Decoded(decode_, channels_);
      result_.DecoderWarnings = source_.Warnings();
      result_.Animated = source_.Coded().Animated();

      // 6. Scale onto the result's size, turned upright where asked. 7. Convert the colours.
      target_ = std::make_unique<Raster>(size_.Width, size_.Height, limit_, channels_, alpha_);
      host_.BetweenSteps();
      if (fit_ == Fit::Stretch) {
        Scale(decoded, *target_);
        SharpenScaled(*target_);
      } else {  // scaled whole, then cropped or bordered onto the box
        Raster scaled(placement_.Width, placement_.Height, limit_, channels_, alpha_);
        Scale(decoded, scaled);
        SharpenScaled(scaled);
        if (options_.Anchor == Gravity::Entropy) PlaceByDetail(scaled, placement_);
        DrawOnCanvas(scaled, placement_, *target_, options_.Background.value_or(Rgb{}),
                     source_.Coded().InvertedCmyk());
      }
      ConvertColours();
      result_.Profile = profile_;

      // 8. Release the source, where no later result needs it.
      if (!keepsSource)
        source_.Release();
      else if (!keepsPixels)
        source_.ReleasePixels();
    }
    Place();
  } catch (const std::exception& failure) {
    Fail(FileProblemKind::CannotProcess, failure);
  }
  // Whatever the result still holds goes before the next result is made.
  target_.reset();
  encoder_.reset();
  stream_.reset();
}

void OneResult::Place() {
  // 9. Ask where the target exists, and create the result beside it. A target that is there
  // when the result is placed but was not when the question was due (another run into the
  // same folder) is never overwritten unasked: the result asks again. 10. Encode, once.
  // 11. Put the result in the target's place.
  const std::string& targetPath = result_.TargetPath;
  bool exists = FileExists(targetPath);
  if (job_.DryRun) {  // in memory: the bytes the run would write, and nothing written
    const Buffer encoded = copy_ ? Buffer() : Encode();
    result_.TargetExists = exists;
    result_.BytesOut = copy_ ? source_.Coded().Data().Size() : encoded.Size();
    if (!copy_) {
      result_.Sizes.TargetWidth = target_->Width();
      result_.Sizes.TargetHeight = target_->Height();
    }
    result_.Outcome = FileOutcome::Planned;
    return;
  }
  std::optional<Buffer> encoded;
  for (;;) {
    if (exists && !job_.AutoReplace) {
      switch (host_.AskReplace(targetPath)) {
        case ReplaceChoice::Cancel:
          result_.Outcome = FileOutcome::Cancelled;
          return;
        case ReplaceChoice::No:
        case ReplaceChoice::NoToAll:
          result_.Outcome = FileOutcome::Declined;
          return;
        case ReplaceChoice::Yes:
        case ReplaceChoice::YesToAll:
          break;
      }
    }
    if (host_.RunCancelled()) {
      result_.Outcome = FileOutcome::Cancelled;
      return;
    }
    host_.BetweenSteps();
    try {
      // A link in the target folder is replaced as a link, never written through: a batch
      // changes nothing outside its target folder.
      stream_ =
          FileStream::Create(targetPath, exists || job_.AutoReplace ? Placement::ReplaceEntry
                                                                    : Placement::NewEntryOnly);
    } catch (const IoFailure& failure) {
      // A target folder that went away (a mount that dropped) may be back for another try.
      return Fail(FileProblemKind::CannotCreate, ReasonOf(failure),
                  MayPass(failure) || failure.ErrorNumber() == ENOENT);
    }
    if (!encoded) encoded = copy_ ? Buffer() : Encode();
    // A source saved again while it was resized (an editor, a sync client): in its own place
    // the new photo stays; elsewhere the result keeps the time of the content it was made
    // from, so that --update makes it again.
    const bool changed = !imbrix::Unchanged(job_.SourcePath, source_.BytesIn(), source_.Modified());
    if (changed && job_.ReplacesSource)
      return Fail(FileProblemKind::CannotProcess,
                  "The photo was saved again while it was resized: it is left as it is.");
    if (options_.KeepDate || changed) stream_->SetModificationTime(source_.Modified());
    const Buffer& data = copy_ ? source_.Coded().Data() : *encoded;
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
    if (!copy_) {  // a size limit may have shrunk the pixels
      result_.Sizes.TargetWidth = target_->Width();
      result_.Sizes.TargetHeight = target_->Height();
    }
    result_.ExifDropped = exifDropped_;
    result_.MetadataCapped = options_.KeepMetadata && source_.Metadata().Capped;
    result_.Outcome = FileOutcome::Written;
    return;
  }
}

SourceFile::Loaded SourceFile::Load(FormatSet formats, bool allMetadata, FileResult& result) {
  std::unique_ptr<FileStream> stream;
  try {
    stream = FileStream::OpenRead(job_.SourcePath);
  } catch (const IoFailure& failure) {
    result.Reason = ReasonOf(failure);
    result.MayPass = MayPass(failure);
    return Loaded::CannotOpen;
  }
  modified_ = stream->ModificationTime();
  bytesIn_ = result.BytesIn = stream->Size();
  const std::size_t limit = memory_.Bytes();
  try {
    // The data, and what the metadata read from it can hold.
    const std::uint64_t data = stream->Size() + 1;
    const std::uint64_t size =
        data + std::min<std::uint64_t>(data, kMaxKeptBytes + kMaxKeptSegments * 64);
    memory_.Grow(reservation_, size > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(size));
  } catch (const std::exception& failure) {
    result.Reason = FailureText(failure);
    result.MayPass = MayPass(failure);
    return Loaded::Failed;
  }
  try {
    Buffer data = stream->ReadAll(limit);
    result.Format = FormatOfData(data.Data(), data.Size());
    // What is of no format known is read as the window would, so that its decoder says why.
    const FormatCodec& codec = CodecFor(result.Format);
    if ((formats & FormatBit(codec.Format)) == 0)
      throw Failure(result.Format ? std::string("The file is a ") + codec.Title + " image."
                                  : std::string("The file is no image of a format Imbrix reads."));
    decoder_ =
        OpenDecoder(codec.Format, std::move(data),
                    allMetadata ? MetadataParts::All : MetadataParts::OrientationAndProfile, limit);
  } catch (const std::exception& failure) {
    result.Reason = FailureText(failure);
    result.MayPass = MayPass(failure);
    // A file that says it is a picture of a format taken and cannot be read is damaged; one
    // whose format skips what it cannot read (the window's) is skipped without a word.
    const bool taken = result.Format && !CodecOf(*result.Format).SkipUnreadable &&
                       (formats & FormatBit(*result.Format)) != 0;
    return taken ? Loaded::Failed : Loaded::NotTaken;
  }
  width_ = decoder_->Width();
  height_ = decoder_->Height();
  metadata_ = decoder_->TakeMetadata();
  orientedByFormat_ = decoder_->Oriented() && ExifOrientation(metadata_.Exif) != 1;
  storedOrientation_ = orientedByFormat_ ? 1 : ExifOrientation(metadata_.Exif);
  return Loaded::Yes;
}

Raster& SourceFile::Decoded(const Decode& decode, int channels) {
  if (pixels_ && decoded_ == decode) return *pixels_;
  pixels_.reset();
  pixels_ = std::make_unique<Raster>(Reduced(width_, decode.Reduction),
                                     Reduced(height_, decode.Reduction), memory_.Bytes(), channels,
                                     decode.Alpha);
  decoder_->DecodeInto(*pixels_, decode.Reduction, decode.Background);
  warnings_ = decoder_->Warnings();
  if (decode.Premultiplied)
    Premultiply(pixels_->Row(0), static_cast<std::size_t>(pixels_->Width()) *
                                     static_cast<std::size_t>(pixels_->Height()));
  decoded_ = decode;
  return *pixels_;
}

int OneResult::Reduction(std::int32_t width, std::int32_t height) const {
  if (options_.Scaling == Filter::Nearest || !options_.ShrinkOnLoad ||
      !source_.Coded().DecodesReduced())
    return 1;
  if (orientation_ >= 5) std::swap(width, height);  // the stored picture's sides
  return ShrinkOnLoad(source_.Width(), source_.Height(), width, height);
}

std::uint64_t OneResult::MemoryNeed(std::int32_t width, std::int32_t height, bool keepsPixels,
                                    bool keepsSource) const {
  const auto pixels = [this](std::int32_t w, std::int32_t h) {
    return static_cast<std::uint64_t>(channels_) * static_cast<std::uint64_t>(w) *
           static_cast<std::uint64_t>(h);
  };
  const Decoder& decoder = source_.Coded();
  const std::uint64_t data = decoder.Data().Size();
  const std::uint64_t decoding = decoder.DecoderMemory();
  // A picture filled or padded onto the box is scaled whole first, beside the box.
  const std::int32_t scaledWidth = placement_.Width, scaledHeight = placement_.Height;
  const std::uint64_t scaled =
      scaledWidth == width && scaledHeight == height ? 0 : pixels(scaledWidth, scaledHeight);
  const int reduction = Reduction(scaledWidth, scaledHeight);
  const std::int32_t decodedWidth = Reduced(source_.Width(), reduction);
  const std::int32_t decodedHeight = Reduced(source_.Height(), reduction);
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
  // A size limit keeps the best result so far beside the one being tried, and a shrunk raster;
  // the source and its pixels stay beside them where later results take them.
  const std::uint64_t encoding = target + encoder_->MemoryNeed(width, height, channels_) +
                                 (options_.MaxBytes != 0 ? 2 * target : 0) +
                                 (keepsSource ? data : 0) + (keepsPixels ? source : 0);
  const std::uint64_t sharpening =
      options_.Sharpen ? SharpenMemory(scaledWidth, scaledHeight, channels_) : 0;
  // CMYK converted to sRGB: an RGB raster beside the CMYK one while scaling.
  const std::uint64_t converted =
      channels_ == 4 && !alpha_ && options_.ConvertToSrgb ? target / 4 * 3 : 0;
  // The metadata is held throughout, and copied into what the result carries.
  const std::uint64_t metadata = 2 * std::uint64_t{source_.Metadata().Footprint()};
  return metadata +
         std::max({data + decoding + source,  // decoding
                   data + source + target + scaled + converted + std::max(resampling, sharpening),
                   encoding});
}

bool OneResult::Unchanged(std::int32_t width, std::int32_t height) const {
  const ImageMetadata& metadata = source_.Metadata();
  const bool converts = options_.ConvertToSrgb && (metadata.IccDamaged || !metadata.Icc.empty() ||
                                                   ExifSaysAdobeRgb(metadata.Exif));
  const ImageFormat format = source_.Coded().Format();
  // The source's bytes carry all it holds: right where all is kept, or there is nothing more
  // than its profile, which goes only where it is stripped.
  const bool keepsAll =
      options_.KeepMetadata && (options_.KeepOnly & ~options_.Strip) == kAllMetadata;
  const bool carriesNoMore =
      !metadata.HoldsMore && (metadata.Icc.empty() || (options_.Strip & kIccGroup) == 0);
  return CodecOf(format).CopyWhenUnchanged && format == options_.Output &&
         width == source_.Width() && height == source_.Height() && orientation_ == 1 && !converts &&
         options_.Dpi == 0 &&
         (options_.MaxBytes == 0 || source_.Coded().Data().Size() <= options_.MaxBytes) &&
         (keepsAll || carriesNoMore);
}

PhotoFacts OneResult::Facts() const {
  return {result_.Sizes, &source_.Metadata().Exif,
          static_cast<std::int64_t>(source_.Modified().tv_sec)};
}

void OneResult::Scale(const Raster& source, Raster& scaled) {
  if (options_.Scaling == Filter::Nearest) {
    StretchNearest(source, scaled, orientation_);
  } else if (orientation_ == 1) {
    Resample(source, scaled, options_.Scaling, options_.LinearLight);
  } else {  // resampled as stored, then turned: a stretch onto the same size only moves pixels
    const bool swapped = orientation_ >= 5;
    Raster stored(swapped ? scaled.Height() : scaled.Width(),
                  swapped ? scaled.Width() : scaled.Height(), limit_, channels_, alpha_);
    Resample(source, stored, options_.Scaling, options_.LinearLight);
    StretchNearest(stored, scaled, orientation_);
  }
  // The source's colour was weighed by its alpha (SourceFile::Decode::Premultiplied).
  if (decode_.Premultiplied)
    Unpremultiply(scaled.Row(0), static_cast<std::size_t>(scaled.Width()) *
                                     static_cast<std::size_t>(scaled.Height()));
}

void OneResult::SharpenScaled(Raster& scaled) const {
  if (!options_.Sharpen) return;
  const double reduction = std::max(static_cast<double>(DisplayWidth()) / scaled.Width(),
                                    static_cast<double>(DisplayHeight()) / scaled.Height());
  Sharpen(scaled, SharpenAmount(reduction));
}

void OneResult::ConvertColours() {
  if (!options_.ConvertToSrgb) return;
  const ImageMetadata& metadata = source_.Metadata();
  if (metadata.IccDamaged) {
    profile_ = ProfileOutcome::Damaged;
  } else if (channels_ == 4 && !alpha_) {  // CMYK becomes sRGB only through its own profile
    if (metadata.Icc.empty()) {
      profile_ = ProfileOutcome::Missing;
      return;
    }
    auto rgb = std::make_unique<Raster>(target_->Width(), target_->Height(), limit_);
    profile_ = ConvertCmykToSrgb(*target_, *rgb, metadata.Icc, source_.Coded().InvertedCmyk());
    if (profile_ == ProfileOutcome::Converted) target_ = std::move(rgb);
  } else if (!metadata.Icc.empty()) {
    profile_ = ConvertToSrgb(*target_, metadata.Icc);
  } else if (ExifSaysAdobeRgb(metadata.Exif)) {
    profile_ = ConvertAdobeRgbToSrgb(*target_);
  }
}

ResultMetadata OneResult::MetadataFor(std::int32_t width, std::int32_t height) {
  const ImageMetadata& metadata = source_.Metadata();
  const bool turned = orientation_ != 1 || source_.OrientedByFormat();
  const bool converted = profile_ == ProfileOutcome::Converted;
  ResultMetadata result;
  result.Dpi = options_.Dpi;
  const MetadataGroups keep = options_.KeepOnly & ~options_.Strip;
  if (options_.KeepMetadata) {
    result.Exif = ExifForResult(metadata.Exif, {turned, converted, width, height, options_.Dpi});
    exifDropped_ = metadata.ExifUnreadable || (result.Exif.empty() && !metadata.Exif.empty());
    result.Exif = ExifKeeping(result.Exif, keep);
    if ((keep & kXmpGroup) != 0)
      for (const ByteVector& xmp : metadata.Xmp)
        result.Xmp.push_back(XmpKeeping(turned ? XmpTurnedUpright(xmp) : xmp, keep));
    if ((keep & kCommentGroup) != 0) result.Comments = metadata.Comments;
  }
  // Pixels stored turned show as their source did only with its orientation.
  const int stored = source_.StoredOrientation();
  if (result.Exif.empty() && !turned && stored != 1)
    result.Exif = OrientationExif(stored, options_.Dpi > 0 ? options_.Dpi : 72);
  if (!converted && (options_.Strip & kIccGroup) == 0) result.Icc = metadata.Icc;
  return result;
}

Buffer OneResult::Encode() {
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
  FileResult result =
      ProcessFileResults(job, {{job.TargetPath, quality, &output, &host}}, memory).front();
  return result;
}

std::vector<FileResult> ProcessFileResults(const FileJob& job,
                                           const std::vector<ResultJob>& results,
                                           MemoryBudget& memory) {
  std::vector<std::optional<FileProblem>> problems(results.size());
  std::vector<FileResult> made(results.size());
  {
    SourceFile source(job, memory);
    std::vector<std::unique_ptr<OneResult>> each;
    bool allMetadata = false;
    for (std::size_t i = 0; i < results.size(); ++i) {
      each.push_back(std::make_unique<OneResult>(source, results[i], i, memory));
      allMetadata = allMetadata || results[i].Output->KeepMetadata;
    }
    // 1. Open the source and read it whole, once its memory is reserved. 2. Read its header:
    // what it is, its size, its metadata.
    FileResult loading;
    const SourceFile::Loaded loaded =
        source.Load(results.front().Output->Formats, allMetadata, loading);
    std::vector<OneResult*> making;
    for (std::size_t i = 0; i < each.size(); ++i) {
      OneResult& result = *each[i];
      result.Loaded(loading);
      switch (loaded) {
        case SourceFile::Loaded::CannotOpen:
        case SourceFile::Loaded::Failed:
          result.Fail(loaded == SourceFile::Loaded::CannotOpen ? FileProblemKind::CannotOpen
                                                               : FileProblemKind::CannotProcess,
                      loading.Reason, loading.MayPass);
          break;
        case SourceFile::Loaded::NotTaken:
          result.Skip();  // the window skips it without a word
          break;
        case SourceFile::Loaded::Yes:
          if (result.Plan()) making.push_back(&result);
          break;
      }
    }
    // Results that take the same decode one after the other, each decode made once; the
    // source's bytes are held until the last result is made.
    std::stable_sort(making.begin(), making.end(), [](const OneResult* a, const OneResult* b) {
      return a->Needs() < b->Needs();
    });
    for (std::size_t i = 0; i < making.size(); ++i) {
      if (results[making[i]->Result().Result].Host->RunCancelled()) {
        making[i]->Cancel();
        continue;
      }
      const bool keepsPixels = i + 1 < making.size() && making[i + 1]->Needs() &&
                               making[i + 1]->Needs() == making[i]->Needs();
      making[i]->Make(keepsPixels, i + 1 < making.size());
    }
    for (std::size_t i = 0; i < each.size(); ++i) {
      made[i] = each[i]->Result();
      // The source's own problem is told once, for all its results.
      if (each[i]->Problem() && (i == 0 || loaded == SourceFile::Loaded::Yes))
        problems[i] = each[i]->Problem();
    }
  }
  // Once every object of the file is released.
  for (std::size_t i = 0; i < results.size(); ++i)
    if (problems[i]) results[i].Host->Report(*problems[i]);
  return made;
}

}  // namespace imbrix

/*
 * Decodes WebP files into a Raster and encodes Rasters as WebP, carrying ICC, EXIF and XMP
 * metadata both ways. OpenWebP builds a WebPDecoder, whose constructor reads the size, alpha and
 * animation flags from the header, collects the metadata chunks and estimates the decoder's
 * memory; DecodeInto then fills the raster, taking only the first frame of an animation.
 * MakeWebPEncoder builds a WebPEncoder, whose Encode checks the refusal rules and hands off to
 * EncodeWebP. Each libwebp object is held by a unique_ptr with a deleter, so it is released when a
 * Failure is thrown as well.
 */
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <string>

#include "engine/codecs/Codecs.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimationDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Statuses not listed here, such as a bitstream error, all report damaged data.
std::string StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "There is not enough memory to decode the WebP image.";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "The WebP file ends early.";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "The WebP file uses a feature its decoder does not know.";
    default:
      return "The WebP data is damaged.";
  }
}

class WebPDecoder final : public Decoder {
 public:
  // Only the header is parsed here, and an unreadable header throws at once; data has been moved
  // into data_, so every later read goes through data_.
  WebPDecoder(Buffer data, MetadataParts parts) : Decoder(ImageFormat::WebP, std::move(data)) {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(data_.Data(), data_.Size(), &features);
    if (status != VP8_STATUS_OK) throw Failure(StatusText(status));
    width_ = features.width;
    height_ = features.height;
    alpha_ = features.has_alpha != 0;
    animated_ = features.has_animation != 0;
    ReadMetadata(parts);
    // The product is taken in 64 bits so that two large sides cannot overflow.
    const std::uint64_t pixels = static_cast<std::uint64_t>(width_) * height_;
    // An animation's decoder keeps its canvas and the previous one in RGBA, and its frame; a
    // still picture with alpha is decoded to RGBA first; the lossless decoder holds the whole
    // picture as ARGB before it hands out a row; the lossy one's YUV rows besides.
    const bool lossless = features.format == 2;
    // For example, a 1000 x 1000 lossless still picture with alpha (format 2 is libwebp's code for
    // lossless) needs 4,000,000 + 4,000,000 + 500,000 + 1,048,576 = 9,548,576 bytes.
    decoderMemory_ = (animated_ ? 12 * pixels
                      : alpha_  ? 4 * pixels
                                : 0) +
                     (lossless ? 4 * pixels : 0) + 4 * pixels / 8 + (std::uint64_t{1} << 20);
  }

  // Animated files leave the still-picture path here; for the rest, the decoder writes into memory
  // this method supplies.
  void DecodeInto(Raster& raster, int reduction, Rgb background) override {
    CheckRaster(raster, reduction);
    if (animated_) return DecodeFirstFrame(raster, background);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
      throw Failure("The WebP decoder is not the version Imbrix was built with.");
    Buffer rgba;
    WebPRGBABuffer& out = config.output.u.RGBA;
    // With external memory, the WebPFreeDecBuffer call below releases only what the decoder
    // allocated itself, never rgba or the raster.
    config.output.is_external_memory = 1;
    // With alpha, the picture is decoded to a packed RGBA buffer (stride 4 x width) and each row
    // is composited by PlaceRow; without alpha, RGB goes straight into the raster's rows, using
    // its stride.
    if (alpha_) {
      rgba = Buffer(4 * static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
      config.output.colorspace = MODE_RGBA;
      out = {rgba.Data(), 4 * width_, rgba.Size()};
    } else {
      config.output.colorspace = MODE_RGB;
      out = {raster.Row(0), static_cast<int>(raster.Stride()),
             raster.Stride() * static_cast<std::size_t>(height_)};
    }
    const VP8StatusCode status = WebPDecode(data_.Data(), data_.Size(), &config);
    // The buffer is freed before the status is checked, so it is also released when decoding
    // fails.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) throw Failure(StatusText(status));
    if (alpha_)
      for (std::int32_t y = 0; y < height_; ++y)
        PlaceRow(rgba.Data() + 4 * static_cast<std::size_t>(width_) * y, raster.Row(y), width_,
                 raster.Alpha(), background);
  }

 private:
  // Chunk index 1 asks for the first chunk of each kind. HoldsMore is set whenever EXIF or XMP is
  // present, even when parts leaves the XMP unread. An EXIF chunk that ExifFromTiff cannot turn
  // into bytes is flagged as unreadable instead of being dropped silently.
  void ReadMetadata(MetadataParts parts) {
    const WebPData whole{data_.Data(), data_.Size()};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&whole));
    if (!demuxer) return;  // a plain lossy or lossless file: no room for metadata
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk)) {
      metadata_.Icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) {
      metadata_.Exif = ExifFromTiff(chunk.chunk.bytes, chunk.chunk.size);
      metadata_.ExifUnreadable = metadata_.Exif.empty();
      metadata_.HoldsMore = true;
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demuxer.get(), "XMP ", 1, &chunk)) {
      if (parts == MetadataParts::All) AddXmp(metadata_, chunk.chunk.bytes, chunk.chunk.size);
      metadata_.HoldsMore = true;
      WebPDemuxReleaseChunkIterator(&chunk);
    }
  }

  // The canvas as the first frame leaves it, its background transparent.
  void DecodeFirstFrame(Raster& raster, Rgb background) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
      throw Failure("The WebP decoder is not the version Imbrix was built with.");
    options.color_mode = MODE_RGBA;
    // Threads are turned off and frames come out as RGBA, which is the layout the row loop below
    // expects.
    options.use_threads = 0;
    const WebPData whole{data_.Data(), data_.Size()};
    const std::unique_ptr<WebPAnimDecoder, AnimationDeleter> decoder(
        WebPAnimDecoderNew(&whole, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
      throw Failure("The WebP animation is damaged.");
    // The raster was sized from the header's width and height, so a canvas of another size would
    // overrun it.
    if (static_cast<std::int32_t>(info.canvas_width) != width_ ||
        static_cast<std::int32_t>(info.canvas_height) != height_)
      throw Failure("The WebP animation's canvas does not have the image's size.");
    // The canvas belongs to the animation decoder and is read before that decoder goes out of
    // scope at the end of the method.
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp))
      throw Failure("The first frame of the WebP animation is damaged.");
    for (std::int32_t y = 0; y < height_; ++y)
      PlaceRow(canvas + 4 * static_cast<std::size_t>(width_) * y, raster.Row(y), width_,
               raster.Alpha(), background);
  }
};

struct PictureFreer {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct WriterClearer {
  void operator()(WebPMemoryWriter* writer) const { WebPMemoryWriterClear(writer); }
};
struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

std::string EncodingText(WebPEncodingError error) {
  return error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY
             ? "There is not enough memory for the WebP result."
             : "The WebP encoder failed (error " + std::to_string(static_cast<int>(error)) + ").";
}

// Copies bytes owned by libwebp into a Buffer that the caller owns.
Buffer Copied(const std::uint8_t* bytes, std::size_t size) {
  Buffer data(size);
  std::memcpy(data.Data(), bytes, size);
  return data;
}

Buffer EncodeWebP(const Raster& picture, int quality, bool lossless,
                  const ResultMetadata& metadata) {
  WebPConfig config;
  // Lossless at the effort cwebp takes by default; lossy at the run's quality.
  if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 75.0f : quality))
    throw Failure("The WebP encoder is not the version Imbrix was built with.");
  config.lossless = lossless ? 1 : 0;
  WebPPicture frame;
  if (!WebPPictureInit(&frame))
    throw Failure("The WebP encoder is not the version Imbrix was built with.");
  // The deleter only calls WebPPictureFree, which frees the picture's pixel memory and not the
  // stack object itself.
  const std::unique_ptr<WebPPicture, PictureFreer> owned(&frame);
  frame.width = picture.Width();
  frame.height = picture.Height();
  // The lossless coder works on ARGB, while the lossy coder works on YUV.
  frame.use_argb = lossless ? 1 : 0;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // written is declared before mux, so it is destroyed after it; this matters because the mux
  // below refers to the writer's memory without copying it.
  const std::unique_ptr<WebPMemoryWriter, WriterClearer> written(&writer);
  frame.writer = WebPMemoryWrite;
  frame.custom_ptr = &writer;
  // Import picks RGBA or RGB to match the raster's channels, and the raster's stride is passed
  // through.
  const int imported =
      picture.Alpha()
          ? WebPPictureImportRGBA(&frame, picture.Row(0), static_cast<int>(picture.Stride()))
          : WebPPictureImportRGB(&frame, picture.Row(0), static_cast<int>(picture.Stride()));
  if (!imported) throw Failure("There is not enough memory for the WebP result.");
  if (!WebPEncode(&config, &frame)) throw Failure(EncodingText(frame.error_code));
  // One XMP packet is what the format has room for: the first.
  static const ByteVector kNone;
  const ByteVector& xmp = metadata.Xmp.empty() ? kNone : metadata.Xmp.front();
  // WebP keeps a print resolution in EXIF only: one of its own where the result carries none.
  const ByteVector resolution = metadata.Dpi > 0 && metadata.Exif.size() <= kExifHeader.size()
                                    ? OrientationExif(1, metadata.Dpi)
                                    : ByteVector();
  const ByteVector& exif = resolution.empty() ? metadata.Exif : resolution;
  const bool extras = !metadata.Icc.empty() || exif.size() > kExifHeader.size() ||
                      xmp.size() > kXmpNamespace.size();
  // When there is nothing to add, the simple-format bytes are returned as encoded.
  if (!extras) return Copied(writer.mem, writer.size);
  // The extended format's chunks, in the order the format gives them.
  const WebPData image{writer.mem, writer.size};
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 0));
  if (!mux) throw Failure("There is not enough memory for the WebP result.");
  // Chunks of zero size are skipped. Each chunk's data is passed without its header or namespace
  // prefix, as the lines below strip them.
  const auto add = [&mux](const char* chunk, const std::uint8_t* bytes, std::size_t size) {
    const WebPData data{bytes, size};
    if (size > 0 && WebPMuxSetChunk(mux.get(), chunk, &data, 0) != WEBP_MUX_OK)
      throw Failure("The WebP result cannot hold its metadata.");
  };
  add("ICCP", metadata.Icc.data(), metadata.Icc.size());
  if (exif.size() > kExifHeader.size())
    add("EXIF", exif.data() + kExifHeader.size(), exif.size() - kExifHeader.size());
  if (xmp.size() > kXmpNamespace.size())
    add("XMP ", xmp.data() + kXmpNamespace.size(), xmp.size() - kXmpNamespace.size());
  WebPData assembled{nullptr, 0};
  if (WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
    throw Failure("The WebP result cannot hold its metadata.");
  Buffer data;
  // If the copy throws, the assembled bytes are still cleared before the exception leaves this
  // function.
  try {
    data = Copied(assembled.bytes, assembled.size);
  } catch (...) {
    WebPDataClear(&assembled);
    throw;
  }
  WebPDataClear(&assembled);
  return data;
}

// WebP results: lossy at the quality with libwebp's default preset and method, or lossless
// at the effort cwebp takes by default.
class WebPEncoder final : public Encoder {
 public:
  explicit WebPEncoder(bool lossless) : lossless_(lossless) {}
  Buffer Encode(const Raster& picture, const ResultMetadata& metadata, int quality) override {
    if (const std::string refusal = Refusal(*this, ImageFormat::WebP, picture.Width(),
                                            picture.Height(), picture.Channels(), picture.Alpha());
        !refusal.empty())
      throw Failure(refusal);
    return EncodeWebP(picture, quality, lossless_, metadata);
  }
  // Lossless results report a quality of 0, since quality does not drive them.
  int QualityOf(int quality) const override { return lossless_ ? 0 : quality; }
  // WebP's header counts 14 bits a side.
  EncoderInput Accepts() const override {
    // The largest side is WEBP_MAX_DIMENSION.
    return {.Alpha = true, .Cmyk = false, .MaxSide = WEBP_MAX_DIMENSION};
  }
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, int channels) const override {
    // The encoder's picture (YUV, or ARGB with the lossless coder's hash chains, references
    // and histograms, which a small picture has nearly as many of as a large one: measured on
    // photos, 36 to 46 bytes a pixel from 0.7 MPix up, and 37 MB for 385 x 330), the result
    // as written, assembled with its metadata and copied.
    const std::uint64_t count =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // For example, a lossless 385 x 330 RGB picture (127,050 pixels) needs 6,098,400 + 41,943,040
    // + 1,143,450 = 49,184,890 bytes.
    const std::uint64_t coder = lossless_ ? 48 * count + (std::uint64_t{40} << 20) : 4 * count;
    return coder + 3 * static_cast<std::uint64_t>(channels) * count;
  }

 private:
  bool lossless_;
};

}  // namespace

// The format and the trailing size argument are not used; only the data and the metadata parts
// reach the decoder.
std::unique_ptr<Decoder> OpenWebP(ImageFormat, Buffer data, MetadataParts parts, std::size_t) {
  return std::make_unique<WebPDecoder>(std::move(data), parts);
}

std::unique_ptr<Encoder> MakeWebPEncoder(EncoderSettings settings) {
  return std::make_unique<WebPEncoder>(settings.Lossless);
}

}  // namespace imbrix

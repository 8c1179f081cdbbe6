#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/codecs/Codecs.h"
#include "engine/codecs/Limits.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

// libpng reports a fatal error through png_error, which must not return: we leave through its
// longjmp, so the functions that call setjmp below hold only plain C data, and the failure is
// thrown once they have returned.
struct PngState {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
  int warnings;
  char message[256];
};

extern "C" void PngReadFromMemory(png_structp png, png_bytep out, std::size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (length > state->size - state->at) png_error(png, "The file ends early.");
  std::memcpy(out, state->data + state->at, length);
  state->at += length;
}

extern "C" void PngFailWithMessage(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

// libpng names the chunk a warning is about ("iCCP: known incorrect sRGB profile"). One about
// a chunk of metadata (a profile libpng does not like, a text) leaves every pixel as it is: no
// damage to count; the rest (image data, transparency) is.
bool AboutMetadata(png_const_charp message) {
  static constexpr const char* kChunks[] = {"iCCP", "sRGB", "gAMA", "cHRM", "tEXt", "zTXt",
                                            "iTXt", "eXIf", "tIME", "pHYs", "sPLT", "hIST",
                                            "oFFs", "pCAL", "sCAL", "sBIT", "bKGD"};
  for (const char* chunk : kChunks)
    if (std::strncmp(message, chunk, 4) == 0 && message[4] == ':') return true;
  return false;
}

extern "C" void PngCountWarning(png_structp png, png_const_charp message) {
  if (message == nullptr || !AboutMetadata(message))
    ++static_cast<PngState*>(png_get_error_ptr(png))->warnings;
}

// A libpng reader over the state, destroyed with it.
class Reader {
 public:
  Reader(const Buffer& data, std::size_t memoryLimit) {
    state_ = {data.Data(), data.Size(), 0, 0, {}};
    png_ =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, PngFailWithMessage, PngCountWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      png_destroy_read_struct(&png_, &info_, nullptr);
      throw Failure("There is not enough memory to read the PNG file.");
    }
    png_set_read_fn(png_, &state_, PngReadFromMemory);
    png_set_user_limits(png_, kMaxImageSide, kMaxImageSide);
    png_set_chunk_cache_max(png_, kMaxKeptSegments);
    const std::size_t chunkMax = memoryLimit < kMaxKeptBytes ? memoryLimit : kMaxKeptBytes;
    png_set_chunk_malloc_max(png_, chunkMax);
  }
  ~Reader() { png_destroy_read_struct(&png_, &info_, nullptr); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  png_structp Png() { return png_; }
  png_infop Info() { return info_; }
  PngState& State() { return state_; }

 private:
  PngState state_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

bool ReadInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Where the decoded rows go: straight into the raster, or through RGBA rows composited onto
// the background (one row, or the whole picture where interlacing fills rows in passes).
struct RowTarget {
  std::uint8_t* raster;
  std::size_t rasterStride;
  std::uint8_t* rgba;  // null where the picture has no alpha
  std::size_t rgbaRows;
  std::int32_t width;
  std::int32_t height;
  Rgb background;
  bool keepAlpha;  // the raster is RGBA
};

bool DecodeRows(png_structp png, png_infop info, const RowTarget* target) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  // 8-bit RGB or RGBA whatever is stored: palettes, grey and 1 to 4 bits expanded, a
  // transparent colour made alpha, 16 bits scaled to 8 with rounding.
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const bool alpha = png_get_channels(png, info) == 4;
  if (alpha != (target->rgba != nullptr) ||
      png_get_image_width(png, info) != (png_uint_32)target->width)
    png_error(png, "The PNG file changed between its reads.");
  const std::size_t rgbaStride = 4 * static_cast<std::size_t>(target->width);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::int32_t y = 0; y < target->height; ++y) {
      std::uint8_t* row = target->raster + target->rasterStride * static_cast<std::size_t>(y);
      if (!alpha) {
        png_read_row(png, row, nullptr);
        continue;
      }
      std::uint8_t* rgba =
          target->rgba + (target->rgbaRows == 1 ? 0 : rgbaStride * static_cast<std::size_t>(y));
      png_read_row(png, rgba, nullptr);
      if (pass == passes - 1)
        PlaceRow(rgba, row, target->width, target->keepAlpha, target->background);
    }
  }
  return true;
}

// What the chunk list says before any decoding: an animation control chunk before the image,
// and how many bytes of compressed image data there are.
struct ChunkFacts {
  bool Animated = false;
  std::uint64_t ImageData = 0;
  // A chunk other than image data says it is longer than what is left of the file: libpng
  // would take the memory it says before it finds the end.
  bool LongerThanTheFile = false;
};

ChunkFacts ReadChunkFacts(const Buffer& data) {
  ChunkFacts facts;
  bool image = false;
  for (std::size_t at = 8; data.Size() > at && data.Size() - at >= 12;) {
    const std::uint8_t* chunk = data.Data() + at;
    const std::size_t length = (std::size_t{chunk[0]} << 24) | (std::size_t{chunk[1]} << 16) |
                               (std::size_t{chunk[2]} << 8) | chunk[3];
    const bool idat = std::memcmp(chunk + 4, "IDAT", 4) == 0;
    if (idat) image = true;
    if (!image && std::memcmp(chunk + 4, "acTL", 4) == 0) facts.Animated = true;
    if (length > data.Size() - at - 12) {
      if (idat) facts.ImageData += data.Size() - at - 12;  // cut short
      facts.LongerThanTheFile = !idat;
      break;
    }
    if (idat) facts.ImageData += length;
    at += 12 + length;
  }
  return facts;
}

class PngDecoder final : public Decoder {
 public:
  PngDecoder(Buffer data, MetadataParts parts, std::size_t memoryLimit)
      : Decoder(ImageFormat::Png, std::move(data)), memoryLimit_(memoryLimit) {
    const ChunkFacts facts = ReadChunkFacts(data_);
    if (facts.LongerThanTheFile)
      throw Failure("A chunk of the PNG file is longer than the file: it is damaged or cut short.");
    Reader reader(data_, memoryLimit_);
    if (!ReadInfo(reader.Png(), reader.Info())) throw Failure(reader.State().message);
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    width_ = static_cast<std::int32_t>(png_get_image_width(png, info));
    height_ = static_cast<std::int32_t>(png_get_image_height(png, info));
    const int colorType = png_get_color_type(png, info);
    alpha_ = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    interlaced_ = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    animated_ = facts.Animated;
    // Deflate makes at most 1032 bytes of 1 (258 bytes from 2 bits): less image data than
    // that of the filtered rows cannot be the whole picture the header declares.
    const int bitsPerPixel = png_get_channels(png, info) * png_get_bit_depth(png, info);
    const std::uint64_t rows = static_cast<std::uint64_t>(height_) *
                               (1 + (static_cast<std::uint64_t>(width_) * bitsPerPixel + 7) / 8);
    tooLittleData_ = facts.ImageData * 1032 < rows;
    warnings_ = reader.State().warnings;
    ReadMetadata(png, info, parts);
    const std::uint64_t rgbaRow = 4 * static_cast<std::uint64_t>(width_);
    // zlib's window and state, libpng's two rows (16 bits, 4 channels), and the RGBA picture
    // that interlaced rows with alpha are assembled in.
    decoderMemory_ =
        (std::uint64_t{1} << 16) + 4 * rgbaRow +
        (alpha_ ? rgbaRow * (interlaced_ ? static_cast<std::uint64_t>(height_) : 1) : 0);
  }

  void DecodeInto(Raster& raster, int reduction, Rgb background) override {
    CheckRaster(raster, reduction);
    Reader reader(data_, memoryLimit_);
    Buffer rgba;
    if (alpha_)
      rgba = Buffer(4 * static_cast<std::size_t>(width_) *
                    (interlaced_ ? static_cast<std::size_t>(height_) : 1));
    const RowTarget target{raster.Row(0),
                           raster.Stride(),
                           alpha_ ? rgba.Data() : nullptr,
                           interlaced_ ? static_cast<std::size_t>(height_) : 1,
                           width_,
                           height_,
                           background,
                           raster.Alpha()};
    if (!DecodeRows(reader.Png(), reader.Info(), &target)) throw Failure(reader.State().message);
    warnings_ = reader.State().warnings;
  }

 private:
  void ReadMetadata(png_structp png, png_infop info, MetadataParts parts) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) != 0 &&
        profileSize > 0)
      metadata_.Icc.assign(profile, profile + profileSize);
    png_uint_32 exifSize = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) != 0 && exifSize > 0) {
      metadata_.Exif = ExifFromTiff(exif, exifSize);
      metadata_.ExifUnreadable = metadata_.Exif.empty();
      metadata_.HoldsMore = true;
    }
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i) {
      metadata_.HoldsMore = true;
      if (parts == MetadataParts::All && std::strcmp(texts[i].key, "XML:com.adobe.xmp") == 0)
        AddXmp(metadata_, reinterpret_cast<const std::uint8_t*>(texts[i].text),
               texts[i].itxt_length != 0 ? texts[i].itxt_length : texts[i].text_length);
    }
  }

  std::size_t memoryLimit_;
  bool interlaced_ = false;
};

// The encoder's output, grown as libpng hands it over; a failure to grow is libpng's error.
struct PngOutput {
  Buffer* data;
  std::size_t size;
};

extern "C" void PngWriteToMemory(png_structp png, png_bytep bytes, std::size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  try {
    if (output->data->Size() - output->size < length)
      output->data->Resize(output->size + length > 2 * output->data->Size()
                               ? output->size + length
                               : 2 * output->data->Size());
  } catch (const std::exception&) {
    png_error(png, "There is not enough memory for the PNG result.");
  }
  std::memcpy(output->data->Data() + output->size, bytes, length);
  output->size += length;
}

extern "C" void PngFlush(png_structp) {}

// What a result carries, as libpng takes it.
struct PngExtras {
  const std::uint8_t* icc;
  std::size_t iccSize;
  std::uint8_t* exif;  // the TIFF block
  std::size_t exifSize;
  png_text* xmp;  // null, or one iTXt chunk
  int dpi;        // 0: no pHYs chunk
};

bool WriteRows(png_structp png, png_infop info, const Raster* picture, const PngExtras* extras) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture->Width()),
               static_cast<png_uint_32>(picture->Height()), 8,
               picture->Alpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // A profile libpng finds fault with is left out with a warning, never the result.
  png_set_benign_errors(png, 1);
  if (extras->iccSize > 0)
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, extras->icc,
                 static_cast<png_uint_32>(extras->iccSize));
  if (extras->dpi > 0) {  // pHYs counts pixels per metre
    const auto perMetre = static_cast<png_uint_32>(extras->dpi / 0.0254 + 0.5);
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  if (extras->exifSize > 0)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(extras->exifSize), extras->exif);
  if (extras->xmp != nullptr) png_set_text(png, info, extras->xmp, 1);
  png_write_info(png, info);
  for (std::int32_t y = 0; y < picture->Height(); ++y)
    png_write_row(png, const_cast<std::uint8_t*>(picture->Row(y)));
  // Every chunk went before the pixels: given info again, libpng writes eXIf a second time.
  png_write_end(png, nullptr);
  return true;
}

Buffer EncodePng(const Raster& picture, const ResultMetadata& metadata) {
  PngState state{nullptr, 0, 0, 0, {}};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngFailWithMessage, PngCountWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  struct Destroy {
    png_structp& png;
    png_infop& info;
    ~Destroy() { png_destroy_write_struct(&png, &info); }
  } destroy{png, info};
  if (png == nullptr || info == nullptr)
    throw Failure("There is not enough memory to write the PNG result.");
  Buffer data(picture.Stride() * static_cast<std::size_t>(picture.Height()) / 2 + 4096);
  PngOutput output{&data, 0};
  png_set_write_fn(png, &output, PngWriteToMemory, PngFlush);
  ByteVector exif;
  if (metadata.Exif.size() > kExifHeader.size())
    exif.assign(metadata.Exif.begin() + kExifHeader.size(), metadata.Exif.end());
  std::string xmpText;
  png_text xmp{};
  // One XMP packet is what the format has room for: the first.
  if (!metadata.Xmp.empty() && metadata.Xmp.front().size() > kXmpNamespace.size()) {
    const ByteVector& packet = metadata.Xmp.front();
    xmpText.assign(packet.begin() + kXmpNamespace.size(), packet.end());
    xmp.compression = PNG_ITXT_COMPRESSION_NONE;
    xmp.key = const_cast<char*>("XML:com.adobe.xmp");
    xmp.text = xmpText.data();
    xmp.itxt_length = xmpText.size();
    xmp.lang = const_cast<char*>("");
    xmp.lang_key = const_cast<char*>("");
  }
  const PngExtras extras{metadata.Icc.data(),
                         metadata.Icc.size(),
                         exif.data(),
                         exif.size(),
                         xmpText.empty() ? nullptr : &xmp,
                         metadata.Dpi};
  if (!WriteRows(png, info, &picture, &extras)) throw Failure(state.message);
  data.Resize(output.size);
  return data;
}

// PNG results: RGB, 8 bits, zlib's default compression; the quality does not enter them.
class PngEncoder final : public Encoder {
 public:
  Buffer Encode(const Raster& picture, const ResultMetadata& metadata, int /*quality*/) override {
    if (const std::string refusal = Refusal(*this, ImageFormat::Png, picture.Width(),
                                            picture.Height(), picture.Channels(), picture.Alpha());
        !refusal.empty())
      throw Failure(refusal);
    return EncodePng(picture, metadata);
  }
  int QualityOf(int /*quality*/) const override { return 0; }
  EncoderInput Accepts() const override { return {.Alpha = true, .Cmyk = false}; }
  std::uint64_t MemoryNeed(std::int32_t width, std::int32_t height, int channels) const override {
    // zlib's state, and the result grown by doubling.
    return 2 * static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(width) *
               static_cast<std::uint64_t>(height) +
           (std::uint64_t{1} << 20);
  }
};

}  // namespace

std::unique_ptr<Decoder> OpenPng(ImageFormat, Buffer data, MetadataParts parts,
                                 std::size_t memoryLimit) {
  return std::make_unique<PngDecoder>(std::move(data), parts, memoryLimit);
}

std::unique_ptr<Encoder> MakePngEncoder(EncoderSettings) {
  return std::make_unique<PngEncoder>();
}

}  // namespace imbrix

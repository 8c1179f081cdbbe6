/*
 * Builds PNG, WebP and HEIF files with libpng, libwebp and libheif, together with the 8-bit RGBA
 * pixels they should decode to, plus helpers that composite, orient and compare pixel runs for the
 * tests' expectations. Random values come from the seeded generator Next, so the same seed always
 * gives the same file. MakePng writes random samples into packed rows while working out each
 * pixel's expected RGBA, then streams the rows to libpng through an in-memory writer. MakeWebP and
 * MakeHeif encode given pixels losslessly, and WithWebPChunks adds metadata chunks to an encoded
 * WebP.
 */
#include "tests/support/ForeignFixtures.h"

#include <libheif/heif.h>
#include <png.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace imbrix::test {
namespace {

// Linear congruential step, wrapping modulo 2^32; the low 8 bits, which repeat with short periods,
// are dropped, so results lie in 0..2^24-1.
unsigned Next(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// libpng write callback: the io pointer is the fixture's File, so each block libpng emits is
// appended and the whole file builds up in memory.
extern "C" void AppendToBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
extern "C" void FlushNothing(png_structp) {}

// Sixteen-bit samples are stored high byte first. Smaller depths are OR-ed into their byte, so the
// row must start zeroed. For example, depth 2 and index 5 give perByte 4 and shift 8 - 2*2 = 4, so
// the sample lands in bits 5..4 of byte 1.
void PutSample(Bytes& row, int index, int bitDepth, unsigned value) {
  if (bitDepth == 16) {
    row[2 * static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value >> 8);
    row[2 * static_cast<std::size_t>(index) + 1] = static_cast<std::uint8_t>(value);
  } else if (bitDepth == 8) {
    row[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
  } else {  // packed from the high bits down
    const int perByte = 8 / bitDepth;
    const int shift = 8 - bitDepth * (index % perByte + 1);
    row[static_cast<std::size_t>(index / perByte)] |= static_cast<std::uint8_t>(value << shift);
  }
}

// Scales a level in 0..top to 0..255, rounding to nearest. For example, depth 4 and value 7 give
// (1785 + 7) / 15 = 119. At depth 16, value 511 gives (130305 + 32767) / 65535 = 2, where dropping
// the low byte would give 1.
std::uint8_t Level(unsigned value, int bitDepth) {
  const unsigned top = (1u << bitDepth) - 1;
  return static_cast<std::uint8_t>((value * 255 + top / 2) / top);
}

}  // namespace

// The alpha pattern depends only on the pixel index: multiples of 7 (including 0 and 35) are
// clear, other multiples of 5 are opaque, and the rest take a generator value truncated to its low
// byte.
RgbaPixels RgbaLike(int width, int height, unsigned seed, bool withAlpha) {
  const Pixels photo = PhotoLike(width, height, seed, 3);
  RgbaPixels pixels{width, height, Bytes(4 * static_cast<std::size_t>(width) * height)};
  unsigned state = seed;
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    for (int c = 0; c < 3; ++c) pixels.Data[4 * i + c] = photo.Data[3 * i + c];
    // Opaque, clear and every level between, in patches.
    pixels.Data[4 * i + 3] = withAlpha ? static_cast<std::uint8_t>(i % 7 == 0   ? 0
                                                                   : i % 5 == 0 ? 255
                                                                                : Next(state))
                                       : 255;
  }
  return pixels;
}

PngFixture MakePng(int width, int height, int colorType, int bitDepth, bool interlaced,
                   unsigned seed, const PngExtras& extras) {
  PngFixture fixture;
  fixture.Pixels = {width, height, Bytes(4 * static_cast<std::size_t>(width) * height)};
  const bool palette = colorType == PNG_COLOR_TYPE_PALETTE;
  // Samples per pixel for the colour type; any type not named here is treated as four.
  const int channels = palette                            ? 1
                       : colorType == PNG_COLOR_TYPE_GRAY ? 1
                       : colorType == PNG_COLOR_TYPE_GA   ? 2
                       : colorType == PNG_COLOR_TYPE_RGB  ? 3
                                                          : 4;
  unsigned state = seed;
  std::vector<png_color> colours;
  Bytes alphas;
  if (palette) {
    // The palette has 2^bitDepth entries, so every index that fits the depth is valid. Every third
    // entry is opaque.
    for (int i = 0; i < (1 << bitDepth); ++i) {
      colours.push_back({static_cast<png_byte>(Next(state)), static_cast<png_byte>(Next(state)),
                         static_cast<png_byte>(Next(state))});
      alphas.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 255 : Next(state)));
    }
  }
  // Bits per row rounded up to whole bytes, e.g. width 5 at 1 channel and 2 bits is 10 bits, which
  // gives 2 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(width) * channels * bitDepth + 7) / 8;
  std::vector<Bytes> rows(static_cast<std::size_t>(height), Bytes(rowBytes, 0));
  const unsigned top = (1u << bitDepth) - 1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* out = &fixture.Pixels.Data[4 * (static_cast<std::size_t>(y) * width + x)];
      unsigned samples[4];
      for (int c = 0; c < channels; ++c) {
        // For a palette this is an index below the entry count; otherwise it is a level from 0 to
        // top.
        samples[c] = Next(state) % (palette ? colours.size() : top + 1);
        // 511 at 16 bits expands to 2 with rounding but 1 with truncation, so the expected pixels
        // catch a decoder that truncates.
        if (bitDepth == 16 && c == 0 && x % 4 == 0) samples[c] = 511;  // rounds up, not down
        PutSample(rows[static_cast<std::size_t>(y)], x * channels + c, bitDepth, samples[c]);
      }
      if (palette) {
        out[0] = colours[samples[0]].red;
        out[1] = colours[samples[0]].green;
        out[2] = colours[samples[0]].blue;
        out[3] = alphas[samples[0]];
      } else if (channels <= 2) {
        // Grey is copied to all three colour bytes; only the two-channel type carries alpha in its
        // second sample.
        out[0] = out[1] = out[2] = Level(samples[0], bitDepth);
        out[3] = channels == 2 ? Level(samples[1], bitDepth) : 255;
      } else {
        for (int c = 0; c < 3; ++c) out[c] = Level(samples[c], bitDepth);
        out[3] = channels == 4 ? Level(samples[3], bitDepth) : 255;
      }
    }

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // All output goes to fixture.File through AppendToBytes.
  png_set_write_fn(png, &fixture.File, AppendToBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // Each palette entry's alpha is the same value used for the expected pixels above.
    png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
  }
  if (!extras.Icc.empty())
    png_set_iCCP(png, info, "test", 0, extras.Icc.data(),
                 static_cast<png_uint_32>(extras.Icc.size()));
  // Local copies give libpng writable pointers, and they stay alive until png_write_info writes
  // the chunks.
  Bytes exif = extras.ExifTiff;
  if (!exif.empty()) png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  std::string xmp = extras.Xmp;
  // Declared outside the if so that it still exists when png_write_info reads it.
  png_text text{};
  if (!xmp.empty()) {
    // A compressed iTXt chunk, with itxt_length giving the text's size.
    text.compression = PNG_ITXT_COMPRESSION_zTXt;
    text.key = const_cast<char*>("XML:com.adobe.xmp");
    text.text = xmp.data();
    text.itxt_length = xmp.size();
    png_set_text(png, info, &text, 1);
  }
  png_byte actl[] = "acTL";
  png_unknown_chunk control{};
  if (extras.Animated) {
    // Copies the four letters and the terminating zero into the five-byte chunk name.
    std::memcpy(control.name, actl, 5);
    // Static so that the chunk data outlives this call's use of it.
    static png_byte data[8] = {0, 0, 0, 2, 0, 0, 0, 0};
    control.data = data;
    control.size = 8;
    // PNG_HAVE_IHDR places the chunk after IHDR and ahead of the image data;
    // PNG_HANDLE_CHUNK_ALWAYS makes libpng write it.
    control.location = PNG_HAVE_IHDR;
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, actl, 1);
    png_set_unknown_chunks(png, info, &control, 1);
  }
  png_write_info(png, info);
  // Adam7 needs seven passes and a plain image one. libpng picks each pass's pixels out of full
  // rows, so every row is handed over in every pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (Bytes& row : rows) png_write_row(png, row.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fixture;
}

Bytes MakeWebP(const RgbaPixels& pixels, bool animated) {
  if (!animated) {
    std::uint8_t* out = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.Data.data(), pixels.Width, pixels.Height,
                                                    4 * pixels.Width, &out);
    Bytes file(out, out + size);
    WebPFree(out);
    return file;
  }
  // Two frames, 100 ms apart: the given pixels, then an opaque picture of the same size from seed
  // 99.
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(pixels.Width, pixels.Height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  const RgbaPixels second = RgbaLike(pixels.Width, pixels.Height, 99, false);
  int timestamp = 0;
  for (const RgbaPixels* frame : {&pixels, &second}) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // ARGB input keeps lossless frames from going through a YUV conversion. The import copies the
    // pixels into the picture's own buffer, which is freed once the frame has been added.
    picture.use_argb = 1;
    picture.width = frame->Width;
    picture.height = frame->Height;
    WebPPictureImportRGBA(&picture, frame->Data.data(), 4 * frame->Width);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null frame marks the end of the animation, and its timestamp gives the last frame its 100 ms
  // duration.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  Bytes file(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return file;
}

Bytes WithWebPChunks(const Bytes& webp, const Bytes& icc, const Bytes& exifTiff,
                     const std::string& xmp) {
  const WebPData image{webp.data(), webp.size()};
  // Copy flag 1: the mux keeps its own copy of the input and of each chunk set below, so the
  // callers' buffers need not outlive it.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  const WebPData iccData{icc.data(), icc.size()}, exifData{exifTiff.data(), exifTiff.size()},
      xmpData{reinterpret_cast<const std::uint8_t*>(xmp.data()), xmp.size()};
  if (!icc.empty()) WebPMuxSetChunk(mux, "ICCP", &iccData, 1);
  if (!exifTiff.empty()) WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
  // The XMP chunk's four-character code ends in a space.
  if (!xmp.empty()) WebPMuxSetChunk(mux, "XMP ", &xmpData, 1);
  WebPData out;
  WebPMuxAssemble(mux, &out);
  Bytes file(out.bytes, out.bytes + out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return file;
}

Bytes MakeHeif(const RgbaPixels& pixels, bool withAlpha, const HeifOptions& options) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // No encoder for the format gives an empty result, which callers can test for.
  if (heif_context_get_encoder_for_format(
          context, options.Avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
          .code != heif_error_Ok) {
    heif_context_free(context);
    return {};
  }
  heif_encoder_set_lossless(encoder, 1);
  heif_encoder_set_parameter_string(encoder, "chroma", "444");
  heif_image* image = nullptr;
  heif_image_create(pixels.Width, pixels.Height, heif_colorspace_RGB,
                    withAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
  // One interleaved 8-bit plane. libheif chooses the row stride, which can exceed the packed
  // width, so rows below are addressed through stride.
  heif_image_add_plane(image, heif_channel_interleaved, pixels.Width, pixels.Height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < pixels.Height; ++y)
    for (int x = 0; x < pixels.Width; ++x)
      std::memcpy(plane + static_cast<std::size_t>(stride) * y + (withAlpha ? 4 : 3) * x,
                  &pixels.Data[4 * (static_cast<std::size_t>(y) * pixels.Width + x)],
                  withAlpha ? 4 : 3);
  heif_encoding_options* encoding = heif_encoding_options_alloc();
  // The orientation is passed as its EXIF number, 1 to 8.
  encoding->image_orientation = static_cast<heif_orientation>(options.Orientation);
  heif_color_profile_nclx* nclx = nullptr;
  // The colour description is set on both the image and the output options, with the workaround
  // that omits it turned off. It is freed only after the file has been written.
  if (options.Primaries != 0) {
    nclx = heif_nclx_color_profile_alloc();
    heif_nclx_color_profile_set_color_primaries(nclx,
                                                static_cast<std::uint16_t>(options.Primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, 13);
    heif_nclx_color_profile_set_matrix_coefficients(nclx, 6);
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(image, nclx);
    encoding->output_nclx_profile = nclx;
    encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
  }
  heif_image_handle* handle = nullptr;
  heif_context_encode_image(context, image, encoder, encoding, &handle);
  if (options.Thumbnail) {
    heif_image_handle* thumbnail = nullptr;
    // The thumbnail is bounded to 16 pixels. Its handle is released at once because the context
    // keeps the encoded item.
    heif_context_encode_thumbnail(context, image, handle, encoder, encoding, 16, &thumbnail);
    if (thumbnail != nullptr) heif_image_handle_release(thumbnail);
  }
  if (!options.ExifTiff.empty())
    heif_context_add_exif_metadata(context, handle, options.ExifTiff.data(),
                                   static_cast<int>(options.ExifTiff.size()));
  Bytes file;
  heif_writer writer{};
  writer.writer_api_version = 1;
  // A lambda without captures converts to the plain function pointer the writer needs; the user
  // data is &file.
  writer.write = [](heif_context*, const void* data, size_t size, void* out) {
    auto* bytes = static_cast<Bytes*>(out);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data),
                  static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
  };
  heif_context_write(context, &writer, &file);
  // Released only after heif_context_write, since the write reads the context and its items.
  heif_image_handle_release(handle);
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  heif_encoding_options_free(encoding);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return file;
}

Bytes Composited(const RgbaPixels& pixels, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes rgb;
  const std::uint8_t under[3] = {r, g, b};
  for (std::size_t i = 0; i < pixels.Data.size(); i += 4)
    for (int c = 0; c < 3; ++c) {
      // Straight alpha over the background, rounded to the nearest level.
      const double a = pixels.Data[i + 3] / 255.0;
      // For example, a level of 200 at alpha 128 over a background of 0 gives 200 * 0.502 + 0.5 =
      // 100.9, which truncates to 100. The output holds three bytes per pixel.
      rgb.push_back(static_cast<std::uint8_t>(pixels.Data[i + c] * a + under[c] * (1 - a) + 0.5));
    }
  return rgb;
}

RgbaPixels Turned(const RgbaPixels& pixels, int orientation) {
  const int w = pixels.Width, h = pixels.Height;
  // Orientations 5 to 8 swap width and height.
  const bool swapped = orientation >= 5;
  RgbaPixels turned{swapped ? h : w, swapped ? w : h, Bytes(pixels.Data.size())};
  for (int y = 0; y < turned.Height; ++y)
    for (int x = 0; x < turned.Width; ++x) {
      int sx = x, sy = y;
      // Each output pixel fetches its source. For example, with orientation 6 on a 3x2 picture,
      // output (0,0) reads source (0,1), the bottom-left pixel, which is a clockwise quarter turn.
      // Orientation 1 or any other value copies the pixels unchanged.
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
        default:
          break;
      }
      std::memcpy(&turned.Data[4 * (static_cast<std::size_t>(y) * turned.Width + x)],
                  &pixels.Data[4 * (static_cast<std::size_t>(sy) * w + sx)], 4);
    }
  return turned;
}

Difference Compare(const Bytes& a, const Bytes& b) {
  // Different lengths or empty runs report 255 for both values, the largest a byte can differ by.
  if (a.size() != b.size() || a.empty()) return {255, 255};
  Difference difference;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int d = std::abs(int{a[i]} - int{b[i]});
    sum += d;
    if (d > difference.Largest) difference.Largest = d;
  }
  // For example, {10,20} against {13,20} gives a sum of 3, so Mean is 1.5 and Largest is 3.
  difference.Mean = sum / static_cast<double>(a.size());
  return difference;
}

}  // namespace imbrix::test

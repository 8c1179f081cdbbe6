#include <libheif/heif.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "engine/codecs/Codecs.h"
#include "engine/codecs/HeifGeometry.h"
#include "engine/codecs/Limits.h"
#include "engine/pixels/ColorProfile.h"
#include "platform/Failure.h"

namespace imbrix {
namespace {

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxDeleter {
  void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw Failure(std::string("The HEIF file cannot be read: ") +
                  (error.message != nullptr ? error.message : "unknown error") + ".");
}

// The x, y of red, green, blue and white of the primaries of ITU-T H.273 that pictures use.
std::optional<std::array<float, 8>> PrimariesOf(heif_color_primaries code) {
  switch (static_cast<int>(code)) {
    case 1:  // BT.709, sRGB
      return std::array{0.640f, 0.330f, 0.300f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    case 4:  // BT.470 M
      return std::array{0.670f, 0.330f, 0.210f, 0.710f, 0.140f, 0.080f, 0.310f, 0.316f};
    case 5:  // BT.470 B, G; BT.601 625 lines
      return std::array{0.640f, 0.330f, 0.290f, 0.600f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    case 6:  // BT.601 525 lines, SMPTE 170M
    case 7:  // SMPTE 240M
      return std::array{0.630f, 0.340f, 0.310f, 0.595f, 0.155f, 0.070f, 0.3127f, 0.3290f};
    case 9:  // BT.2020
      return std::array{0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f};
    case 11:  // DCI-P3, its own white
      return std::array{0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.314f, 0.351f};
    case 12:  // Display P3 (P3 with D65), as phones take photos
      return std::array{0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f};
    case 22:  // EBU Tech. 3213
      return std::array{0.630f, 0.340f, 0.295f, 0.605f, 0.155f, 0.077f, 0.3127f, 0.3290f};
    default:
      return std::nullopt;
  }
}

// The colour space an nclx box describes, as a profile where it is not sRGB (the primaries of
// sRGB with its curve, or unspecified); empty where it cannot be one (PQ, HLG, primaries
// unknown).
ByteVector ProfileOfNclx(const heif_color_profile_nclx& nclx) {
  const bool unspecified = nclx.color_primaries == heif_color_primaries_unspecified;
  const bool srgbPrimaries =
      unspecified || nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5;
  ToneCurve curve;
  switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_IEC_61966_2_1:
    case heif_transfer_characteristic_unspecified:
      if (srgbPrimaries) return {};
      curve = ToneCurve::Srgb;
      break;
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
      curve = ToneCurve::Bt709;
      break;
    case heif_transfer_characteristic_linear:
      curve = ToneCurve::Linear;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      curve = ToneCurve::Gamma22;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      curve = ToneCurve::Gamma28;
      break;
    default:
      return {};
  }
  const std::optional<std::array<float, 8>> primaries =
      PrimariesOf(unspecified ? heif_color_primaries_ITU_R_BT_709_5 : nclx.color_primaries);
  if (!primaries) return {};
  return RgbProfile(*primaries, curve);
}

class HeifDecoder final : public Decoder {
 public:
  HeifDecoder(ImageFormat format, Buffer data, MetadataParts parts)
      : Decoder(format, std::move(data)), context_(heif_context_alloc()) {
    if (!context_) throw Failure("There is not enough memory to read the HEIF file.");
    oriented_ = true;  // libheif applies the irot and imir boxes
    heif_context_set_maximum_image_size_limit(context_.get(), kMaxImageSide);
    Check(heif_context_read_from_memory_without_copy(context_.get(), data_.Data(), data_.Size(),
                                                     nullptr));
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context_.get(), &handle));
    handle_.reset(handle);
    width_ = heif_image_handle_get_width(handle);  // rotated and mirrored as shown
    height_ = heif_image_handle_get_height(handle);
    // No picture the decode makes (a tile, the alpha plane, the codec's own frame, padded to
    // whole coding blocks) may be larger than the primary image on either side, as coded
    // before a crop (clap) cuts it to what is shown: a file that says otherwise is refused
    // before its codec takes the memory.
    const int codedWidth = std::max(heif_image_handle_get_ispe_width(handle), 0);
    const int codedHeight = std::max(heif_image_handle_get_ispe_height(handle), 0);
    // What the decode makes of the coded picture, whatever order the file lists its turns in.
    if (codedWidth > 0 && codedHeight > 0)
      if (const std::optional<ShownSize> shown =
              HeifShownSize(data_.Data(), data_.Size(), {codedWidth, codedHeight}))
        std::tie(width_, height_) = std::pair{shown->Width, shown->Height};
    const int side = std::max({width_, height_, codedWidth, codedHeight});
    if (side > 0 && side <= kMaxImageSide)
      heif_context_set_maximum_image_size_limit(context_.get(), (side + 63) / 64 * 64 + 64);
    alpha_ = heif_image_handle_has_alpha_channel(handle) != 0;
    premultiplied_ = heif_image_handle_is_premultiplied_alpha(handle) != 0;
    ReadProfile();
    ReadMetadata(parts);
    // The decoded planes (16 bits a sample above 8 bits), the codec's own pictures of them, the
    // interleaved picture converted from them, and the codec's state.
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    const std::uint64_t sample = bits > 8 ? 2 : 1;
    const std::uint64_t pixels =
        std::max(static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_),
                 static_cast<std::uint64_t>(codedWidth) * static_cast<std::uint64_t>(codedHeight));
    // dav1d keeps a pool of frames beside the one handed out (measured: 194 MB at its peak
    // for a 12 MPix AVIF, against 149 MB for the same HEIC).
    const std::uint64_t frames = format == ImageFormat::Avif ? 3 : 2;
    decoderMemory_ = frames * pixels * sample * (alpha_ ? 4 : 3) + pixels * (alpha_ ? 4 : 3) +
                     (std::uint64_t{16} << 20);
  }

  void DecodeInto(Raster& raster, int reduction, Rgb background) override {
    CheckRaster(raster, reduction);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
        heif_decoding_options_alloc());
    if (!options) throw Failure("There is not enough memory to decode the HEIF image.");
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    Check(heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB,
                            alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            options.get()));
    const std::unique_ptr<heif_image, ImageDeleter> image(decoded);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (pixels == nullptr ||
        heif_image_get_width(image.get(), heif_channel_interleaved) != width_ ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height_ ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
      throw Failure("The HEIF image decodes to a picture other than its header declares.");
    warnings_ = heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0);
    for (std::int32_t y = 0; y < height_; ++y) {
      const std::uint8_t* row = pixels + static_cast<std::size_t>(stride) * y;
      if (!alpha_) {
        std::memcpy(raster.Row(y), row, raster.Stride());
        continue;
      }
      if (raster.Alpha()) {  // kept straight, as every other format's
        std::memcpy(raster.Row(y), row, raster.Stride());
        if (premultiplied_) Unpremultiply(raster.Row(y), static_cast<std::size_t>(width_));
      } else if (premultiplied_) {
        AddBackground(row, raster.Row(y), background);
      } else {
        CompositeRow(row, raster.Row(y), width_, background);
      }
    }
  }

 private:
  // Premultiplied colour: the background added where alpha leaves room.
  void AddBackground(const std::uint8_t* rgba, std::uint8_t* rgb, Rgb background) const {
    const std::uint8_t under[3] = {background.R, background.G, background.B};
    for (std::int32_t x = 0; x < width_; ++x, rgba += 4, rgb += 3)
      for (int c = 0; c < 3; ++c) {
        const unsigned value = rgba[c] + (under[c] * (255u - rgba[3]) + 127) / 255;
        rgb[c] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
      }
  }

  void ReadProfile() {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle_.get());
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
      ByteVector icc(heif_image_handle_get_raw_color_profile_size(handle_.get()));
      if (!icc.empty() &&
          heif_image_handle_get_raw_color_profile(handle_.get(), icc.data()).code == heif_error_Ok)
        metadata_.Icc = std::move(icc);
      else
        metadata_.IccDamaged = true;
    } else if (type == heif_color_profile_type_nclx) {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif_image_handle_get_nclx_color_profile(handle_.get(), &nclx).code == heif_error_Ok) {
        const std::unique_ptr<heif_color_profile_nclx, NclxDeleter> owned(nclx);
        metadata_.Icc = ProfileOfNclx(*nclx);
      }
    }
  }

  void ReadMetadata(MetadataParts parts) {
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle_.get(), nullptr);
    if (count <= 0) return;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), nullptr, ids.data(), count);
    for (const heif_item_id id : ids) {
      const std::string type = heif_image_handle_get_metadata_type(handle_.get(), id);
      const std::string content = heif_image_handle_get_metadata_content_type(handle_.get(), id);
      const bool exif = type == "Exif";
      const bool xmp = type == "mime" && content == "application/rdf+xml";
      if (!exif && !xmp) continue;
      metadata_.HoldsMore = true;
      if ((exif && !metadata_.Exif.empty()) || (xmp && parts != MetadataParts::All)) continue;
      const std::size_t size = heif_image_handle_get_metadata_size(handle_.get(), id);
      if (size > kMaxKeptBytes) {
        metadata_.Capped = true;
        continue;
      }
      ByteVector block(size);
      if (heif_image_handle_get_metadata(handle_.get(), id, block.data()).code != heif_error_Ok)
        continue;
      if (xmp) {
        AddXmp(metadata_, block.data(), block.size());
        continue;
      }
      // A big-endian offset to the TIFF header after it comes first.
      if (block.size() >= 4) {
        const std::size_t offset = (std::size_t{block[0]} << 24) | (std::size_t{block[1]} << 16) |
                                   (std::size_t{block[2]} << 8) | block[3];
        if (offset <= block.size() - 4)
          metadata_.Exif = ExifFromTiff(block.data() + 4 + offset, block.size() - 4 - offset);
      }
      metadata_.ExifUnreadable = metadata_.Exif.empty();
    }
  }

  std::unique_ptr<heif_context, ContextDeleter> context_;
  std::unique_ptr<heif_image_handle, HandleDeleter> handle_;
  bool premultiplied_ = false;
};

}  // namespace

std::unique_ptr<Decoder> OpenHeif(ImageFormat format, Buffer data, MetadataParts parts,
                                  std::size_t) {
  return std::make_unique<HeifDecoder>(format, std::move(data), parts);
}

}  // namespace imbrix
